/*
 * Carries one error type for all failures, told apart by a code instead of by subclasses.
 * Instances start in the static factories, which fill only the fields their code calls for.
 * Callers catch the one type, switch on code() and then read the matching details.
 */
#pragma once
// Errors of alpha-channel recording, with their user-facing description and recovery
// suggestion. A plain copyable value; any thread.

#include "writing/AlphaVideoCodec.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace qv {

class AlphaRecordingError : public std::exception {
public:
    enum class Code {
        codecNotSupported,
        invalidResolution,
        resolutionTooLarge,
        invalidAlignment,
        alphaChannelNotSupported,
    };

    static AlphaRecordingError codecNotSupported(AlphaVideoCodec codec);
    static AlphaRecordingError invalidResolution(int64_t width, int64_t height);
    static AlphaRecordingError resolutionTooLarge(int64_t width, int64_t height, int64_t max);
    static AlphaRecordingError invalidAlignment(int64_t width, int64_t height, int64_t required);
    static AlphaRecordingError alphaChannelNotSupported();

    Code code() const { return m_code; }
    std::optional<AlphaVideoCodec> codec() const { return m_codec; }
    int64_t width() const { return m_width; }
    int64_t height() const { return m_height; }
    // The maximum of resolutionTooLarge or the required multiple of invalidAlignment.
    int64_t limit() const { return m_limit; }

    const std::string& errorDescription() const { return m_description; }
    const std::string& recoverySuggestion() const { return m_suggestion; }
    // The pointer belongs to this object's string and is valid only while the object lives
    // unchanged.
    const char* what() const noexcept override { return m_description.c_str(); }

private:
    // Private, so outside code cannot make an error without its texts.
    explicit AlphaRecordingError(Code code)
        : m_code(code)
    {
    }

    Code m_code;
    std::optional<AlphaVideoCodec> m_codec;
    // Zero is also the value of an unset side, and invalidResolution can carry a real 0, so go by
    // the code.
    int64_t m_width = 0;
    int64_t m_height = 0;
    int64_t m_limit = 0;
    std::string m_description;
    std::string m_suggestion;
};

} // namespace qv
