/*
 * Builds one error value per failure: each factory composes the user's text, hands it with a code
 * to the private constructor, and the factories with something more to tell then fill the one
 * field that belongs to their code. The other fields stay empty, so code() decides which accessor
 * is worth reading. The text is composed before the argument is moved into its field, because a
 * moved-from string need not hold its text any more.
 */
#include "writing/MediaWriterError.h"

namespace qv {

MediaWriterError MediaWriterError::writerInitializationFailed(std::optional<std::string> underlying)
{
    // With the cause "disk full" the text ends in ": disk full"; without one the colon goes too.
    MediaWriterError e(Code::writerInitializationFailed,
        underlying ? "Failed to initialize media writer: " + *underlying
                   : "Failed to initialize media writer");
    e.m_underlying = std::move(underlying);
    return e;
}

MediaWriterError MediaWriterError::cannotAddInput(std::string type)
{
    MediaWriterError e(Code::cannotAddInput, "Cannot add " + type + " input to asset writer");
    e.m_detail = std::move(type);
    return e;
}

MediaWriterError MediaWriterError::invalidState(std::string current)
{
    MediaWriterError e(Code::invalidState, "Invalid writer state: " + current);
    e.m_detail = std::move(current);
    return e;
}

MediaWriterError MediaWriterError::writingFailed(std::optional<std::string> underlying)
{
    MediaWriterError e(
        Code::writingFailed, underlying ? "Writing failed: " + *underlying : "Writing failed");
    e.m_underlying = std::move(underlying);
    return e;
}

MediaWriterError MediaWriterError::alphaCodecNotSupported(AlphaVideoCodec codec)
{
    MediaWriterError e(Code::alphaCodecNotSupported,
        "Alpha codec '" + std::string(displayName(codec)) + "' is not supported on this system");
    e.m_codec = codec;
    return e;
}

MediaWriterError MediaWriterError::writerNotConfigured()
{
    return { Code::writerNotConfigured, "Media writer is not configured" };
}

MediaWriterError MediaWriterError::notWriting()
{
    return { Code::notWriting, "Writer is not currently writing" };
}

MediaWriterError MediaWriterError::outputURLMissing()
{
    return { Code::outputURLMissing, "Output URL is missing" };
}

} // namespace qv
