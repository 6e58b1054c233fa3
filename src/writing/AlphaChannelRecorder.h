#pragma once
// The fixed rules of recording with an alpha channel: which alpha codecs this machine can
// encode, which one is recommended, which frame sizes they accept, and the writer settings
// and capture settings they get. Stateless; every operation may run on any thread.

#include "platform/core/Geometry.h"
#include "platform/writer/AssetWriterSettings.h"
#include "writing/AlphaCaptureConfiguration.h"
#include "writing/AlphaRecordingError.h"
#include "writing/AlphaVideoCodec.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

class AlphaChannelRecorder {
public:
    static constexpr int64_t kMaximumDimension = 8192;

    // Whether a recording here takes an alpha channel: HEVC with alpha can be encoded. ProRes
    // 4444 alone is not enough (recordings never choose it).
    static bool isAlphaChannelSupported();
    // Whether an encoder for the codec is present (HEVC with alpha: an HEVC encoder that takes
    // an alpha plane; the ProRes choices: FFmpeg's ProRes encoder).
    static bool isCodecSupported(AlphaVideoCodec codec);
    // The codecs of isCodecSupported, in case order.
    static std::vector<AlphaVideoCodec> supportedAlphaCodecs();
    // HEVC with alpha when supported, else ProRes 4444; never ProRes 4444 XQ.
    static std::optional<AlphaVideoCodec> recommendedAlphaCodec();
    // Throws AlphaRecordingError for a size the codec does not take.
    static void validateResolution(int64_t width, int64_t height, AlphaVideoCodec codec);
    // The writer's video track settings for the codec; quality from 0 to 1.
    static platform::VideoTrackSettings videoSettings(
        int64_t width, int64_t height, AlphaVideoCodec codec, double quality = 1.0);
    // Stream settings for a transparent capture of the given size. Throws
    // AlphaRecordingError (codecNotSupported), or for a size or rate that is not a number in
    // range (invalidResolution).
    static AlphaCaptureConfiguration configureAlphaCapture(platform::Size resolution,
        int64_t frameRate, AlphaVideoCodec codec = AlphaVideoCodec::hevcWithAlpha);

    static int64_t calculateBitrate(
        int64_t width, int64_t height, double quality, AlphaVideoCodec codec);
};

} // namespace qv
