#pragma once
// Errors of the recording package, each with the description the user sees. A plain copyable
// value; any thread.

#include "writing/RecordingLayer.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace qv {

class LayerRecordingError : public std::exception {
public:
    enum class Code {
        packageNotFound,
        missingFile,
        writerInitializationFailed,
        packageNotCreated,
        alreadyRecording,
        notRecording,
    };

    static LayerRecordingError packageNotFound(const std::filesystem::path& url);
    static LayerRecordingError missingFile(RecordingLayer layer);
    static LayerRecordingError writerInitializationFailed(
        RecordingLayer layer, const std::string& underlying);
    static LayerRecordingError packageNotCreated();
    static LayerRecordingError alreadyRecording();
    static LayerRecordingError notRecording();

    Code code() const { return m_code; }
    std::optional<RecordingLayer> layer() const { return m_layer; }
    const std::optional<std::filesystem::path>& url() const { return m_url; }

    const std::string& errorDescription() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

private:
    explicit LayerRecordingError(Code code)
        : m_code(code)
    {
    }

    Code m_code;
    std::optional<RecordingLayer> m_layer;
    std::optional<std::filesystem::path> m_url;
    std::string m_description;
};

} // namespace qv
