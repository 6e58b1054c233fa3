#pragma once
// The mixed export of an audio mix (an audio package's system and microphone tracks at their
// gains) into one audio file: 48 kHz stereo, mixed and limited to full scale as it is heard,
// in chunks of at most 4096 frames, encoded through the movie writer with the given settings
// into the container that the destination's extension names (".m4a", ".mp4", ".mov", ".flac",
// ".opus", ".ogg", ".oga"); any other extension fails naming them all. It is as long as the
// mix's first track.
//
// The file is written under a hidden name in the destination's folder and renamed over the
// destination once it is complete: a failure or a cancel leaves nothing behind, and a file
// that was already there stays as it was until the new one replaces it whole.
// Runs as an ExportJob (result once, on the main thread).
//
// Thread: exportMix() on the main thread; the work on the job's thread.

#include "export/ExportError.h"
#include "export/ExportJob.h"
#include "platform/writer/AssetWriterSettings.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace qv::platform {
class AudioMix;
}

namespace qv {

class AudioMixExporter {
public:
    static constexpr std::int64_t kChunkFrames = 4096;
    static constexpr int kSampleRate = 48000;

    struct Request {
        std::shared_ptr<const platform::AudioMix> mix; // its gains as they are to be heard
        std::filesystem::path outputURL;
        platform::AudioTrackSettings settings;
    };

    static std::shared_ptr<ExportJob> exportMix(
        Request request, std::function<void(ExportResult)> completion);
    static ExportResult run(const Request& request, ExportJob& job);

    // The container a file's extension names (case ignored); none for any other.
    static std::optional<platform::ContainerType> containerFor(const std::filesystem::path& file);
};

} // namespace qv
