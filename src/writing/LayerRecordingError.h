/*
 * Values come from the static factories, because the constructor is private; this keeps each code
 * tied to one wording. Callers branch on code() and read layer() or url() only where the factory
 * filled them.
 */
#pragma once
// Errors of the recording package, each with the description the user sees. A plain copyable
// value; any thread.

#include "platform/core/DescribedError.h"
#include "writing/RecordingLayer.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qv {

class LayerRecordingError : public platform::DescribedError {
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

private:
    // Not explicit, since the factories without details return a braced code and text.
    LayerRecordingError(Code code, std::string description)
        : DescribedError(std::move(description))
        , m_code(code)
    {
    }

    Code m_code;
    // Set by missingFile() and writerInitializationFailed(), empty for the other codes.
    std::optional<RecordingLayer> m_layer;
    // Set by packageNotFound() alone.
    std::optional<std::filesystem::path> m_url;
};

} // namespace qv
