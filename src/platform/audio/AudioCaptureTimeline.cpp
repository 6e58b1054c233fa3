#include "platform/audio/AudioCaptureTimeline.h"

#include "platform/audio/AudioConversionError.h"
#include "platform/audio/AudioLogging.h"
#include "platform/core/HostClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv::platform {

namespace {

constexpr int64_t kRate = AudioConverter::kTargetSampleRate;
constexpr int64_t kNsPerSecond = 1'000'000'000;

// The loop's time constant: critically damped (proportional 2/T, integral 1/T²), it settles in
// a few T. A step of 0.1 % in drift then costs at most about T × 0.1 % / e ≈ 1.5 ms of
// difference, and a measurement jittering by a millisecond moves the rate by only 0.05 %.
constexpr double kLoopSeconds = 4.0;
constexpr double kProportional = 2.0 / kLoopSeconds;
constexpr double kIntegral = 1.0 / (kLoopSeconds * kLoopSeconds);

} // namespace

AudioCaptureTimeline::AudioCaptureTimeline(
    int inputSampleRate, int inputChannelCount, Output output)
    : m_converter(inputSampleRate, inputChannelCount)
    , m_output(std::move(output))
{
}

int64_t AudioCaptureTimeline::outputFramesToNs(int64_t frames)
{
    // Split so that hours of samples never overflow; exact floor for counts of zero or more.
    return frames / kRate * kNsPerSecond + frames % kRate * kNsPerSecond / kRate;
}

int64_t AudioCaptureTimeline::countedNs() const
{
    return m_anchorNs + outputFramesToNs(m_outputFrames) + m_converter.delayNanoseconds();
}

void AudioCaptureTimeline::add(const float* interleaved, int64_t frames, int64_t capturedNs)
{
    if (frames <= 0)
        return;
    int64_t differenceNs = m_anchored ? capturedNs - countedNs() : 0;
    if (!m_anchored || std::llabs(differenceNs) > kStallNs) {
        flush();
        m_anchored = true;
        // The frames the resampler still holds come out first, just before this stretch.
        m_anchorNs = capturedNs - m_converter.delayNanoseconds();
        m_outputFrames = 0;
        m_lastDifferenceNs = 0;
        m_stepsNs = 0.0;
    } else {
        follow(differenceNs, frames);
    }
    AudioPCMBufferRef pcm;
    try {
        pcm = interleaved ? m_converter.convert(interleaved, frames)
                          : m_converter.convertSilence(frames);
    } catch (const AudioConversionError&) {
        m_anchored = false; // the lost stretch becomes a gap
        throw;
    }
    if (pcm->frameLength == 0)
        return;
    m_outputFrames += pcm->frameLength;
    if (!m_gathered) {
        m_gathered = pcm;
        return;
    }
    for (size_t c = 0; c < m_gathered->planes.size(); ++c)
        m_gathered->planes[c].insert(
            m_gathered->planes[c].end(), pcm->planes[c].begin(), pcm->planes[c].end());
    m_gathered->frameLength += pcm->frameLength;
}

void AudioCaptureTimeline::follow(int64_t differenceNs, int64_t frames)
{
    // Positive: the source's samples were captured later than the count says (its clock runs
    // slow against HostClock), so each input frame must give out more output.
    double seconds = double(frames) / m_converter.inputSampleRate();
    int64_t changeNs = differenceNs - m_lastDifferenceNs;
    m_lastDifferenceNs = differenceNs;
    if (std::llabs(changeNs) > kStepNs)
        m_stepsNs += double(changeNs);
    // Steps are pulled in on their own, over about the loop's time; never more than half of
    // them over one stretch, or a long one would overshoot.
    double gain = std::min(kProportional, 0.5 / seconds);
    double pull = std::clamp(
        gain * m_stepsNs / double(kNsPerSecond), -kMaxPullCorrection, kMaxPullCorrection);
    m_stepsNs -= pull * seconds * double(kNsPerSecond);
    // The loop sees the rest: drift, the loop's own error and jitter.
    double drift = (double(differenceNs) - m_stepsNs) / double(kNsPerSecond);
    m_learnedDrift = std::clamp(
        m_learnedDrift + kIntegral * drift * seconds, -kMaxRateCorrection, kMaxRateCorrection);
    setCorrection(
        std::clamp(gain * drift + m_learnedDrift + pull, -kMaxRateCorrection, kMaxRateCorrection));
}

void AudioCaptureTimeline::setCorrection(double correction)
{
    if (correction == m_correction || m_correctionRefused)
        return;
    if (!m_converter.setRateCorrection(correction)) {
        // Without corrections the timeline still holds together: drift then ends in a stall.
        m_correctionRefused = true;
        qCWarning(lcAudio)
            << "the resampler refuses rate corrections; audio drift is left uncorrected";
        return;
    }
    m_correction = correction;
}

void AudioCaptureTimeline::flush()
{
    AudioPCMBufferRef pcm = std::move(m_gathered);
    m_gathered.reset();
    if (!pcm || pcm->frameLength == 0)
        return;
    int64_t firstFrame = m_outputFrames - pcm->frameLength;
    int64_t ptsNs = m_anchorNs + outputFramesToNs(firstFrame);
    if (ptsNs < m_lastEndNs) {
        // A new timeline reaches back before the last buffer (the source handed a stretch over
        // again): drop what overlaps, and count on from where the last buffer ended.
        int64_t overlap = ((m_lastEndNs - ptsNs) * kRate + kNsPerSecond - 1) / kNsPerSecond;
        if (overlap >= pcm->frameLength)
            return;
        for (auto& plane : pcm->planes)
            plane.erase(plane.begin(), plane.begin() + overlap);
        pcm->frameLength -= overlap;
        firstFrame += overlap;
        m_anchorNs = m_lastEndNs - outputFramesToNs(firstFrame);
        ptsNs = m_lastEndNs;
    }
    m_lastEndNs = m_anchorNs + outputFramesToNs(m_outputFrames);
    if (m_output)
        m_output(SampleBuffer::audio(
            pcm, HostClock::fromNanoseconds(ptsNs), MediaTime(pcm->frameLength, kRate)));
}

void AudioCaptureTimeline::restart()
{
    m_anchored = false;
}

} // namespace qv::platform
