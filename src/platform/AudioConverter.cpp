/*
 * Sets up one libswresample context in the constructor and sends each block through it, so the
 * resampler's history carries over from call to call. Silence takes the same path as real audio,
 * which keeps the output in step with the input. Failures to create, start or run the context
 * become AudioCaptureError with FFmpeg's own text.
 */
#include "platform/AudioConverter.h"

#include "platform/AudioCaptureError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <vector>

namespace qv::platform {

namespace {

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

void AudioConverter::SwrDeleter::operator()(SwrContext* s) const
{
    swr_free(&s);
}

AudioConverter::AudioConverter(int inputSampleRate, int inputChannelCount)
    : m_inputRate(inputSampleRate), m_inputChannels(inputChannelCount)
{
    if (inputSampleRate <= 0 || inputChannelCount <= 0 || inputChannelCount > 64)
        throw AudioCaptureError("Unsupported audio input: " + std::to_string(inputSampleRate) + " Hz, "
                                + std::to_string(inputChannelCount) + " channels");
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, inputChannelCount);
    AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLTP, kTargetSampleRate, &inLayout,
                                 AV_SAMPLE_FMT_FLT, inputSampleRate, 0, nullptr);
    // Ownership passes before the checks, so the context is freed by any throw below.
    m_swr.reset(raw);
    if (rc < 0 || !raw) {
        av_channel_layout_uninit(&inLayout);
        throw AudioCaptureError("Cannot create the audio converter: " + avError(rc));
    }
    if (inputChannelCount == 1) {
        // A mono microphone is heard on both sides at its own level (the default rematrix
        // would lower it by 3 dB).
        const double matrix[2] = {1.0, 1.0};
        // Each output has a single input, hence one coefficient per row and a stride of 1. This
        // must come before swr_init, which builds the default matrix when none is set.
        swr_set_matrix(raw, matrix, 1);
    }
    // The context holds its own copy of the layout, so this one can go before swr_init.
    av_channel_layout_uninit(&inLayout);
    rc = swr_init(raw);
    if (rc < 0)
        throw AudioCaptureError("Cannot create the audio converter: " + avError(rc));
}

AudioConverter::~AudioConverter() = default;

AudioPCMBufferRef AudioConverter::convert(const float* interleaved, int64_t frames)
{
    // The count must fit the int that swr_convert takes, and a null input would make it flush its
    // held samples. Returning early leaves the resampler's state untouched.
    if (frames <= 0 || frames > INT32_MAX || !interleaved)
        return std::make_shared<AudioPCMBuffer>(double(kTargetSampleRate), kTargetChannelCount, 0);
    // An upper bound that includes samples held from earlier calls, so the buffer is allocated
    // large enough and trimmed afterwards.
    int capacity = swr_get_out_samples(m_swr.get(), static_cast<int>(frames));
    if (capacity < 0)
        throw AudioCaptureError("Audio conversion failed: " + avError(capacity));
    auto out = std::make_shared<AudioPCMBuffer>(double(kTargetSampleRate), kTargetChannelCount, capacity);
    uint8_t* outPlanes[kTargetChannelCount] = {reinterpret_cast<uint8_t*>(out->channel(0)),
                                               reinterpret_cast<uint8_t*>(out->channel(1))};
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(interleaved)};
    int got = swr_convert(m_swr.get(), outPlanes, capacity, inPlanes,
                          static_cast<int>(frames));
    if (got < 0)
        throw AudioCaptureError("Audio conversion failed: " + avError(got));
    // Length and planes shrink together to what was written, since callers append and erase by
    // plane size.
    out->frameLength = got;
    for (auto& plane : out->planes)
        plane.resize(static_cast<size_t>(got));
    return out;
}

AudioPCMBufferRef AudioConverter::convertSilence(int64_t frames)
{
    if (frames <= 0)
        return convert(nullptr, 0);
    // One zero per channel and frame, at the input rate: 441 frames at 44,100 Hz stand for 10 ms,
    // or about 480 output frames.
    std::vector<float> zeros(static_cast<size_t>(frames) * static_cast<size_t>(m_inputChannels), 0.0f);
    return convert(zeros.data(), frames);
}

int64_t AudioConverter::delayFrames() const
{
    // The second argument sets the unit, here 1/48,000 s. AudioSourceCapture adds this to a
    // buffer's length to work out when its first sample was captured.
    return swr_get_delay(m_swr.get(), kTargetSampleRate);
}

} // namespace qv::platform
