/*
 * Answers which alpha codecs can be encoded by probing the encoders, and turns a size, rate and
 * quality into writer or capture settings. The support questions all go through
 * isCodecSupported(), as does configureAlphaCapture() before it builds anything. Size limits are a
 * separate step: videoSettings() does not call validateResolution(), so a caller has to do that
 * first. Nothing is stored between calls.
 */
#include "writing/AlphaChannelRecorder.h"

#include "platform/writer/EncoderProbe.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

bool AlphaChannelRecorder::isAlphaChannelSupported()
{
    return isCodecSupported(AlphaVideoCodec::hevcWithAlpha);
}

bool AlphaChannelRecorder::isCodecSupported(AlphaVideoCodec codec)
{
    switch (codec) {
    case AlphaVideoCodec::hevcWithAlpha:
        return platform::EncoderProbe::hasHEVCWithAlphaEncoder();
    case AlphaVideoCodec::proRes4444:
    case AlphaVideoCodec::proRes4444XQ: {
        // Both are written by FFmpeg's ProRes 4444 encoder.
        platform::VideoTrackSettings settings;
        settings.codec = platform::VideoCodecType::proRes4444;
        // Only the codec is filled in; the question is whether an encoder can be chosen at all,
        // not whether it takes a given size.
        return platform::EncoderProbe::chooseVideoEncoder(settings, {}).has_value();
    }
    }
    // Reached only by a value outside the enum, as each case above returns.
    return false;
}

std::vector<AlphaVideoCodec> AlphaChannelRecorder::supportedAlphaCodecs()
{
    std::vector<AlphaVideoCodec> codecs;
    for (AlphaVideoCodec codec : allAlphaVideoCodecs)
        if (isCodecSupported(codec))
            codecs.push_back(codec);
    return codecs;
}

std::optional<AlphaVideoCodec> AlphaChannelRecorder::recommendedAlphaCodec()
{
    if (isCodecSupported(AlphaVideoCodec::hevcWithAlpha))
        return AlphaVideoCodec::hevcWithAlpha;
    if (isCodecSupported(AlphaVideoCodec::proRes4444))
        return AlphaVideoCodec::proRes4444;
    return std::nullopt;
}

// The first broken rule decides the error: 8193 by 0 is reported as invalid, not as too large. A
// side of exactly 8192 passes. 1921 by 1080 fails for HEVC with alpha but passes for the ProRes
// codecs.
void AlphaChannelRecorder::validateResolution(int64_t width, int64_t height, AlphaVideoCodec codec)
{
    if (width <= 0 || height <= 0)
        throw AlphaRecordingError::invalidResolution(width, height);
    if (width > kMaximumDimension || height > kMaximumDimension)
        throw AlphaRecordingError::resolutionTooLarge(width, height, kMaximumDimension);
    if (codec == AlphaVideoCodec::hevcWithAlpha && (width % 2 != 0 || height % 2 != 0))
        throw AlphaRecordingError::invalidAlignment(width, height, 2);
}

// Expects a size that passed validateResolution(); the casts to int rely on it. Quality affects
// only HEVC with alpha; the ProRes branch leaves bit rate, frame rate and profile at their
// defaults.
platform::VideoTrackSettings AlphaChannelRecorder::videoSettings(
    int64_t width, int64_t height, AlphaVideoCodec codec, double quality)
{
    platform::VideoTrackSettings settings;
    settings.width = static_cast<int>(width);
    settings.height = static_cast<int>(height);
    if (codec == AlphaVideoCodec::hevcWithAlpha) {
        settings.codec = platform::VideoCodecType::hevcWithAlpha;
        settings.averageBitRate = calculateBitrate(width, height, quality, codec);
        settings.frameRate = 60;
        settings.profile = platform::VideoProfile::main;
        settings.allowsFrameReordering = false;
    } else {
        // ProRes 4444 XQ is written as plain ProRes 4444.
        settings.codec = platform::VideoCodecType::proRes4444;
    }
    return settings;
}

AlphaCaptureConfiguration AlphaChannelRecorder::configureAlphaCapture(
    platform::Size resolution, int64_t frameRate, AlphaVideoCodec codec)
{
    if (!isCodecSupported(codec))
        throw AlphaRecordingError::codecNotSupported(codec);
    // A size that is not a finite number, or a rate outside the 32-bit range, has no
    // meaningful stream: refuse it rather than convert it to garbage.
    const auto inRange
        = [](double v) { return std::isfinite(v) && std::abs(v) < static_cast<double>(INT32_MAX); };
    // Must come before the casts below, since converting NaN or an oversized double to an integer
    // is undefined. A side that fails is reported as 0, so 1920 by NaN gives an error with 1920
    // and 0. A bad rate raises the same error.
    if (!inRange(resolution.width) || !inRange(resolution.height) || frameRate <= 0
        || frameRate > std::numeric_limits<int32_t>::max())
        throw AlphaRecordingError::invalidResolution(
            inRange(resolution.width) ? static_cast<int64_t>(resolution.width) : 0,
            inRange(resolution.height) ? static_cast<int64_t>(resolution.height) : 0);
    AlphaCaptureConfiguration config;
    // The cast cuts the fraction: 1279.9 becomes 1279.
    config.width = static_cast<int64_t>(resolution.width);
    config.height = static_cast<int64_t>(resolution.height);
    // The shortest time between frames is one over the rate: 60 gives 1/60 s.
    config.minimumFrameInterval = platform::MediaTime(1, static_cast<int32_t>(frameRate));
    return config;
}

int64_t AlphaChannelRecorder::calculateBitrate(
    int64_t width, int64_t height, double quality, AlphaVideoCodec codec)
{
    const double pixels = static_cast<double>(width * height);
    // 0.15 bits per pixel, scaled by quality, with a floor of 1,000,000. At quality 1, 3840 by
    // 2160 has 8,294,400 pixels and gets 1,244,160, while 1920 by 1080 comes to 311,040 and is
    // raised to the floor. Other codecs have a base of 0 and so get the floor.
    const double base = codec == AlphaVideoCodec::hevcWithAlpha ? pixels * 0.15 * quality : 0.0;
    return std::max<int64_t>(1'000'000, static_cast<int64_t>(base));
}

} // namespace qv
