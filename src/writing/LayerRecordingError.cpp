/*
 * Composes each error's message and attaches the layer or path it concerns, so that callers can
 * read these from the object instead of parsing the text.
 */
#include "writing/LayerRecordingError.h"

namespace qv {

LayerRecordingError LayerRecordingError::packageNotFound(const std::filesystem::path& url)
{
    // The path is kept twice: in the message for display and in m_url for code.
    LayerRecordingError e(Code::packageNotFound, "Recording package not found at: " + url.string());
    e.m_url = url;
    return e;
}

LayerRecordingError LayerRecordingError::missingFile(RecordingLayer layer)
{
    LayerRecordingError e(Code::missingFile,
        "Missing " + std::string(caseName(layer)) + " file in recording package");
    e.m_layer = layer;
    return e;
}

LayerRecordingError LayerRecordingError::writerInitializationFailed(
    RecordingLayer layer, const std::string& underlying)
{
    // The underlying error survives only as text at the end of the message; its type and code are
    // not kept.
    LayerRecordingError e(Code::writerInitializationFailed,
        "Failed to initialize " + std::string(caseName(layer)) + " writer: " + underlying);
    e.m_layer = layer;
    return e;
}

LayerRecordingError LayerRecordingError::packageNotCreated()
{
    return { Code::packageNotCreated, "Recording package has not been created" };
}

LayerRecordingError LayerRecordingError::alreadyRecording()
{
    return { Code::alreadyRecording, "Layer recording is already in progress" };
}

LayerRecordingError LayerRecordingError::notRecording()
{
    return { Code::notRecording, "Layer recording is not active" };
}

} // namespace qv
