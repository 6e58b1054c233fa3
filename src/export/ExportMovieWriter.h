#pragma once
// The movie file of one export: H.264 High (libx264, constant rate factor 18, preset veryfast
// unless asked otherwise, BT.709 tags) at 60 frames per second and, when the export has sound,
// one AAC track (48 kHz stereo, 192 kbit/s), in MPEG-4 or QuickTime with the index in front.
// The file is created exclusively (an existing one is never overwritten: the error names it).
// finish() succeeds only when every frame and sample handed over was written and the file
// closed; a failure or a cancel removes the partial file.
//
// Thread: open, finish and cancel on the export's thread (cancel from any thread); the appends
// from one feeding thread per track; counts from any thread.

#include "platform/core/AudioPCMBuffer.h"
#include "platform/ffmpeg/YuvFrame.h"
#include "platform/writer/AssetWriter.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qv {

class ExportMovieWriter {
public:
    struct Options {
        int width = 0, height = 0; // even
        bool withAudio = false;
        platform::ContainerType container = platform::ContainerType::mpeg4;
        int constantRateFactor = 18;
        std::string preset = "veryfast";
    };

    // Throws platform::AssetWriterError (fileExists for an existing file, cannotAddInput or
    // encoderFailed for the encoders, fileSystem when the file cannot be created).
    ExportMovieWriter(std::filesystem::path file, const Options& options);
    ~ExportMovieWriter(); // an unfinished file is removed

    // Frame `index` of the 1/60 s grid; waits for room. False once the writer failed or `stop`
    // is set.
    bool appendVideo(std::int64_t index, std::shared_ptr<const platform::YuvFrame> frame,
        const std::atomic<bool>* stop = nullptr);
    // Audio (48 kHz stereo float planar) starting at sample `position` of the output.
    bool appendAudio(std::int64_t position, platform::AudioPCMBufferRef pcm,
        const std::atomic<bool>* stop = nullptr);

    // Expects `frames` video frames and `samples` audio samples to have been handed over.
    // Nothing on success; else the error (the partial file is removed).
    std::optional<std::string> finish(std::int64_t frames, std::int64_t samples);
    // Stops at once and removes the partial file.
    void cancel();

    // Video frames written into the file so far (encoded and muxed).
    std::uint64_t writtenFrames() const;
    std::optional<std::string> error() const;
    const std::filesystem::path& file() const { return m_file; }

    static constexpr int kFrameRate = 60;
    static constexpr int kAudioRate = 48000;

private:
    std::filesystem::path m_file;
    std::unique_ptr<platform::AssetWriter> m_writer;
    int m_video = -1;
    int m_audio = -1;
    std::atomic<std::int64_t> m_framesIn { 0 };
    std::atomic<std::int64_t> m_samplesIn { 0 };
    std::atomic<bool> m_finished { false };
};

} // namespace qv
