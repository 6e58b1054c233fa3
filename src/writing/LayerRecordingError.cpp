#include "writing/LayerRecordingError.h"

namespace qv {

LayerRecordingError LayerRecordingError::packageNotFound(const std::filesystem::path& url)
{
    LayerRecordingError e(Code::packageNotFound);
    e.m_url = url;
    e.m_description = "Recording package not found at: " + url.string();
    return e;
}

LayerRecordingError LayerRecordingError::missingFile(RecordingLayer layer)
{
    LayerRecordingError e(Code::missingFile);
    e.m_layer = layer;
    e.m_description = "Missing " + std::string(caseName(layer)) + " file in recording package";
    return e;
}

LayerRecordingError LayerRecordingError::writerInitializationFailed(
    RecordingLayer layer, const std::string& underlying)
{
    LayerRecordingError e(Code::writerInitializationFailed);
    e.m_layer = layer;
    e.m_description
        = "Failed to initialize " + std::string(caseName(layer)) + " writer: " + underlying;
    return e;
}

LayerRecordingError LayerRecordingError::packageNotCreated()
{
    LayerRecordingError e(Code::packageNotCreated);
    e.m_description = "Recording package has not been created";
    return e;
}

LayerRecordingError LayerRecordingError::alreadyRecording()
{
    LayerRecordingError e(Code::alreadyRecording);
    e.m_description = "Layer recording is already in progress";
    return e;
}

LayerRecordingError LayerRecordingError::notRecording()
{
    LayerRecordingError e(Code::notRecording);
    e.m_description = "Layer recording is not active";
    return e;
}

} // namespace qv
