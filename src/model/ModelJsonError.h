#pragma once
// The one error of reading or writing the studio model's JSON files (metadata file, package
// manifest, "info.json", the "hiddenApps" setting). It names the file and the field (a path such
// as "zoomSegments[3].easing") so a user or a log can tell what was wrong. A plain value: any
// thread.

#include <stdexcept>
#include <string>

namespace qv {

class ModelJsonError : public std::runtime_error {
public:
    ModelJsonError(std::string field, std::string reason, std::string file = {});

    const std::string& file() const { return m_file; }
    const std::string& field() const { return m_field; }
    const std::string& reason() const { return m_reason; }

    // Used while the error unwinds through nested records: "[3]" or "easing" goes in front.
    ModelJsonError withOuterField(const std::string& segment) const;
    ModelJsonError withFile(const std::string& file) const;

private:
    static std::string describe(
        const std::string& file, const std::string& field, const std::string& reason);

    std::string m_file;
    std::string m_field;
    std::string m_reason;
};

} // namespace qv
