#pragma once
// What the platform's movie writer is asked to write: container, video and audio track
// settings. Plain values; the writing layer fills them from its own configuration.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qv::platform {

// The movie containers, and two for sound alone: a FLAC file and an Ogg file (Opus, FLAC).
enum class ContainerType { quickTime, mpeg4, flac, ogg };

// FFmpeg's name of the container format.
inline const char* containerFormatName(ContainerType type)
{
    switch (type) {
    case ContainerType::quickTime:
        return "mov";
    case ContainerType::mpeg4:
        return "mp4";
    case ContainerType::flac:
        return "flac";
    case ContainerType::ogg:
        return "ogg";
    }
    return "mov";
}

// QuickTime and MPEG-4 (movies, with an index); the others hold sound alone.
inline bool isMovieContainer(ContainerType type)
{
    return type == ContainerType::quickTime || type == ContainerType::mpeg4;
}

enum class VideoCodecType { h264, hevc, hevcWithAlpha, proRes4444 };

// The profile a video encoder keeps to; its level it always picks itself, from the size and
// rate. Automatic leaves the profile to the writer's choice for the encoder.
enum class VideoProfile { automatic, main };

enum class AudioCodecType { aac, alac, flac, opus };

// Colour tags as the capture side names them ("ITU_R_709_2", "IEC_sRGB", ...). Frames are
// always converted with the BT.709 matrix into limited range; the tags say so in the file.
struct VideoColorTags {
    std::string transferFunction;
    std::string colorPrimaries;
    std::string yCbCrMatrix;
    bool operator==(const VideoColorTags&) const = default;
};

struct VideoTrackSettings {
    int width = 0;
    int height = 0;
    int frameRate = 30; // expected frames per second (rate control, key-frame interval)
    VideoCodecType codec = VideoCodecType::h264;
    int64_t averageBitRate = 0; // bits per second; 0 leaves it to the encoder
    std::optional<VideoColorTags> colorTags;
    bool realTime = true; // pick presets that keep up with live capture
    // A full queue lets one of the pictures waiting go, chosen to keep those left evenly spread,
    // and takes the new one, instead of refusing it: live capture, where a writer that falls
    // behind should record a steady lower rate rather than lose whole stretches.
    bool thinsWhenBehind = false;
    // Export profile: constant quality at this rate factor with this encoder preset (software
    // encoder, key frames where the encoder puts them). Unset for recordings.
    std::optional<int> constantRateFactor;
    std::string preset; // with constantRateFactor; empty means "veryfast"
    VideoProfile profile = VideoProfile::automatic;
    // Off: no B-frames, every picture is coded in the order it is shown.
    bool allowsFrameReordering = true;
    // The bytes of pictures that may wait for the encoder, below the writer's own bound (0: that
    // bound alone). An export, whose pipeline holds its frames ready in order, needs few.
    std::size_t queueBytes = 0;
    bool operator==(const VideoTrackSettings&) const = default;
};

struct AudioTrackSettings {
    int sampleRate = 48000;
    int channelCount = 2;
    int64_t bitRate = 128000; // used by AAC and Opus
    AudioCodecType codec = AudioCodecType::aac;
    int bitDepthHint = 0; // ALAC: 16 or 24; 0 leaves it to the encoder
    bool operator==(const AudioTrackSettings&) const = default;
};

} // namespace qv::platform
