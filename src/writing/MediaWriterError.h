#pragma once
// Errors of MediaWriter, each with the description the user sees. A plain copyable value; any
// thread.

#include "platform/core/DescribedError.h"
#include "writing/AlphaVideoCodec.h"

#include <optional>
#include <string>

namespace qv {

class MediaWriterError : public platform::DescribedError {
public:
    enum class Code {
        writerInitializationFailed,
        cannotAddInput,
        invalidState,
        writingFailed,
        alphaCodecNotSupported,
        writerNotConfigured,
        notWriting,
        outputURLMissing,
    };

    // `underlying` is the description of the error inside, when there is one.
    static MediaWriterError writerInitializationFailed(std::optional<std::string> underlying);
    static MediaWriterError cannotAddInput(std::string type);
    static MediaWriterError invalidState(std::string current);
    static MediaWriterError writingFailed(std::optional<std::string> underlying);
    static MediaWriterError alphaCodecNotSupported(AlphaVideoCodec codec);
    static MediaWriterError writerNotConfigured();
    static MediaWriterError notWriting();
    static MediaWriterError outputURLMissing();

    Code code() const { return m_code; }
    const std::optional<std::string>& underlyingDescription() const { return m_underlying; }
    // The input type of cannotAddInput, the status text of invalidState.
    const std::string& detail() const { return m_detail; }
    std::optional<AlphaVideoCodec> codec() const { return m_codec; }

private:
    MediaWriterError(Code code, std::string description)
        : DescribedError(std::move(description))
        , m_code(code)
    {
    }

    Code m_code;
    std::optional<std::string> m_underlying;
    std::string m_detail;
    std::optional<AlphaVideoCodec> m_codec;
};

} // namespace qv
