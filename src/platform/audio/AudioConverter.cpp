#include "platform/audio/AudioConverter.h"

#include "platform/audio/AudioCaptureError.h"
#include "platform/audio/AudioConversionError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <climits>
#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

namespace qv::platform {

namespace {

// A rate correction is spread over this many output frames; the capture sets it again long
// before they pass. Large, so that a correction of a few parts per million still counts.
constexpr int kCompensationDistance = AudioConverter::kTargetSampleRate * 60;

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

AudioPCMBufferRef emptyBuffer()
{
    return std::make_shared<AudioPCMBuffer>(
        double(AudioConverter::kTargetSampleRate), AudioConverter::kTargetChannelCount, 0);
}

std::string tooLong(int64_t frames)
{
    return std::to_string(frames) + " frames are more than one conversion takes";
}

AudioConversionError noRoom(const std::string& why)
{
    return AudioConversionError(AudioConversionError::Kind::bufferNotCreated, why);
}

std::string outOfMemory(int64_t frames)
{
    return "out of memory for " + std::to_string(frames) + " frames";
}

} // namespace

void AudioConverter::SwrDeleter::operator()(SwrContext* s) const
{
    swr_free(&s);
}

AudioConverter::AudioConverter(int inputSampleRate, int inputChannelCount)
    : m_inputRate(inputSampleRate)
    , m_inputChannels(inputChannelCount)
{
    if (inputSampleRate <= 0 || inputChannelCount <= 0 || inputChannelCount > 64)
        throw AudioCaptureError("Unsupported audio input: " + std::to_string(inputSampleRate)
            + " Hz, " + std::to_string(inputChannelCount) + " channels");
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, inputChannelCount);
    AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLTP, kTargetSampleRate, &inLayout,
        AV_SAMPLE_FMT_FLT, inputSampleRate, 0, nullptr);
    m_swr.reset(raw);
    if (rc < 0 || !raw) {
        av_channel_layout_uninit(&inLayout);
        throw AudioCaptureError("Cannot create the audio converter: " + avError(rc));
    }
    if (inputChannelCount == 1) {
        // A mono microphone is heard on both sides at its own level (the default rematrix
        // would lower it by 3 dB).
        const double matrix[2] = { 1.0, 1.0 };
        swr_set_matrix(raw, matrix, 1);
    }
    av_channel_layout_uninit(&inLayout);
    // A resampler even for 48 kHz input: rate corrections need one, and setting it up later
    // would throw away the samples it holds.
    av_opt_set_int(raw, "flags", SWR_FLAG_RESAMPLE, 0);
    rc = swr_init(raw);
    if (rc < 0)
        throw AudioCaptureError("Cannot create the audio converter: " + avError(rc));
}

AudioConverter::~AudioConverter() = default;

AudioPCMBufferRef AudioConverter::convert(const float* interleaved, int64_t frames)
{
    using Kind = AudioConversionError::Kind;
    if (frames <= 0 || !interleaved)
        return emptyBuffer();
    if (frames > INT_MAX)
        throw noRoom(tooLong(frames));
    int capacity = swr_get_out_samples(m_swr.get(), static_cast<int>(frames));
    if (capacity < 0)
        throw noRoom(tooLong(frames) + " (" + avError(capacity) + ")");
    AudioPCMBufferRef out;
    try {
        out = std::make_shared<AudioPCMBuffer>(
            double(kTargetSampleRate), kTargetChannelCount, capacity);
    } catch (const std::bad_alloc&) {
        throw noRoom(outOfMemory(capacity));
    } catch (const std::length_error&) {
        throw noRoom(outOfMemory(capacity));
    }
    uint8_t* outPlanes[kTargetChannelCount] = { reinterpret_cast<uint8_t*>(out->channel(0)),
        reinterpret_cast<uint8_t*>(out->channel(1)) };
    const uint8_t* inPlanes[1] = { reinterpret_cast<const uint8_t*>(interleaved) };
    int got = swr_convert(m_swr.get(), outPlanes, capacity, inPlanes, static_cast<int>(frames));
    if (got < 0)
        throw AudioConversionError(Kind::failed, avError(got));
    if (got > capacity)
        throw AudioConversionError(Kind::badResult,
            std::to_string(got) + " frames into room for " + std::to_string(capacity));
    out->frameLength = got;
    for (auto& plane : out->planes)
        plane.resize(static_cast<size_t>(got));
    return out;
}

AudioPCMBufferRef AudioConverter::convertSilence(int64_t frames)
{
    if (frames <= 0)
        return emptyBuffer();
    if (frames > INT_MAX)
        throw noRoom(tooLong(frames));
    std::vector<float> zeros;
    try {
        zeros.assign(static_cast<size_t>(frames) * static_cast<size_t>(m_inputChannels), 0.0f);
    } catch (const std::bad_alloc&) {
        throw noRoom(outOfMemory(frames) + " of silence");
    }
    return convert(zeros.data(), frames);
}

bool AudioConverter::setRateCorrection(double correction)
{
    if (!std::isfinite(correction) || std::fabs(correction) >= 0.5)
        return false;
    // The resampler steps through its input `delta / distance` slower, giving about that much
    // more output; the owner measures the result and corrects again, so this need not be exact.
    auto delta = static_cast<int>(std::lround(correction * kCompensationDistance));
    return swr_set_compensation(m_swr.get(), delta, kCompensationDistance) >= 0;
}

int64_t AudioConverter::delayFrames() const
{
    return swr_get_delay(m_swr.get(), kTargetSampleRate);
}

int64_t AudioConverter::delayNanoseconds() const
{
    return swr_get_delay(m_swr.get(), 1'000'000'000);
}

} // namespace qv::platform
