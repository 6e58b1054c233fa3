#pragma once
// Errors of the metadata recorder. Only `recordingStillActive` is ever thrown (saving while a
// recording runs); the other cases exist for callers that name them. Any thread.

#include <stdexcept>
#include <string>

namespace qv {

class MetadataRecorderError : public std::runtime_error {
public:
    enum class Code { recordingStillActive, recordingNotStarted, invalidMetadata };

    explicit MetadataRecorderError(Code code)
        : std::runtime_error(description(code))
        , m_code(code)
    {
    }

    Code code() const { return m_code; }
    bool operator==(const MetadataRecorderError& other) const { return m_code == other.m_code; }

    static std::string description(Code code)
    {
        switch (code) {
        case Code::recordingStillActive:
            return "Cannot save metadata while recording is still active";
        case Code::recordingNotStarted:
            return "Recording has not been started";
        case Code::invalidMetadata:
            return "Metadata is invalid or corrupted";
        }
        return {};
    }

private:
    Code m_code;
};

} // namespace qv
