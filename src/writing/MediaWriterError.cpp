#include "writing/MediaWriterError.h"

namespace qv {

MediaWriterError MediaWriterError::writerInitializationFailed(std::optional<std::string> underlying)
{
    MediaWriterError e(Code::writerInitializationFailed);
    e.m_description = underlying ? "Failed to initialize media writer: " + *underlying
                                 : "Failed to initialize media writer";
    e.m_underlying = std::move(underlying);
    return e;
}

MediaWriterError MediaWriterError::cannotAddInput(std::string type)
{
    MediaWriterError e(Code::cannotAddInput);
    e.m_description = "Cannot add " + type + " input to asset writer";
    e.m_detail = std::move(type);
    return e;
}

MediaWriterError MediaWriterError::invalidState(std::string current)
{
    MediaWriterError e(Code::invalidState);
    e.m_description = "Invalid writer state: " + current;
    e.m_detail = std::move(current);
    return e;
}

MediaWriterError MediaWriterError::writingFailed(std::optional<std::string> underlying)
{
    MediaWriterError e(Code::writingFailed);
    e.m_description = underlying ? "Writing failed: " + *underlying : "Writing failed";
    e.m_underlying = std::move(underlying);
    return e;
}

MediaWriterError MediaWriterError::alphaCodecNotSupported(AlphaVideoCodec codec)
{
    MediaWriterError e(Code::alphaCodecNotSupported);
    e.m_codec = codec;
    e.m_description
        = "Alpha codec '" + std::string(displayName(codec)) + "' is not supported on this system";
    return e;
}

MediaWriterError MediaWriterError::writerNotConfigured()
{
    MediaWriterError e(Code::writerNotConfigured);
    e.m_description = "Media writer is not configured";
    return e;
}

MediaWriterError MediaWriterError::notWriting()
{
    MediaWriterError e(Code::notWriting);
    e.m_description = "Writer is not currently writing";
    return e;
}

MediaWriterError MediaWriterError::outputURLMissing()
{
    MediaWriterError e(Code::outputURLMissing);
    e.m_description = "Output URL is missing";
    return e;
}

} // namespace qv
