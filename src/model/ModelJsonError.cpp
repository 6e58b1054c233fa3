/*
 * The full message is composed once, at construction. The with... methods therefore return a new
 * error with a recomposed message and leave the old one unchanged.
 */
#include "model/ModelJsonError.h"

namespace qv {

// The base class is initialised first, so describe() reads the arguments before the members move
// from them.
ModelJsonError::ModelJsonError(std::string field, std::string reason, std::string file)
    : std::runtime_error(describe(file, field, reason))
    , m_file(std::move(file))
    , m_field(std::move(field))
    , m_reason(std::move(reason))
{
}

ModelJsonError ModelJsonError::withOuterField(const std::string& segment) const
{
    // Built from the inside out: "easing" behind "[3]" gives "[3].easing", and that behind
    // "zoomSegments" gives "zoomSegments[3].easing", since an index takes no dot.
    std::string joined;
    if (m_field.empty())
        joined = segment;
    else if (m_field.front() == '[')
        joined = segment + m_field;
    else
        joined = segment + "." + m_field;
    return ModelJsonError(joined, m_reason, m_file);
}

ModelJsonError ModelJsonError::withFile(const std::string& file) const
{
    return ModelJsonError(m_field, m_reason, file);
}

std::string ModelJsonError::describe(
    const std::string& file, const std::string& field, const std::string& reason)
{
    std::string text = file.empty() ? std::string("JSON") : file;
    if (!field.empty())
        text += ": field \"" + field + "\"";
    return text + ": " + reason;
}

} // namespace qv
