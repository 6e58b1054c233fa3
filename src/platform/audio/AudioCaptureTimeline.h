#pragma once
// Turns the stretches of audio a sound server hands over into the buffers a capture hands on:
// 48,000 Hz, 2-channel float planar (through AudioConverter), each stamped on HostClock with
// the capture time of its first sample.
//
// Stamps come from a count of samples: a buffer starts where the one before it ended, so a
// track built from them has neither gaps nor overlaps. The sound card's clock drifts against
// HostClock, though (by up to about 0.1 %), so the count alone would wander away from the
// capture times the server measures. The timeline follows them by resampling: a second-order
// loop turns the difference between measured and counted time into a small rate correction,
// which learns the card's steady drift (up to kMaxRateCorrection) and keeps the difference near
// zero without a click. A sudden step in the difference is no drift (a latency report that
// changed, a monitor whose sink skipped a little): it is kept apart from what the loop learns
// and pulled in gently, at most kMaxPullCorrection. Only a stall starts the timeline again at
// the measured time: a difference beyond kStallNs (lost data, a suspended source), a stretch
// that could not be converted, or restart() when the server says data was lost. Audio that a
// new timeline would place before the end of the last buffer is dropped, so stamps never run
// backwards.
//
// Thread: one thread at a time (the capture's loop thread); the output runs on it.

#include "platform/audio/AudioConverter.h"
#include "platform/core/SampleBuffer.h"

#include <cstdint>
#include <functional>

namespace qv::platform {

class AudioCaptureTimeline {
public:
    using Output = std::function<void(const SampleBufferRef&)>;

    // A difference between measured and counted time beyond this is a stall, not drift: the
    // loop holds drift to a few milliseconds, while lost or skipped data is tens of them.
    static constexpr int64_t kStallNs = 40'000'000;
    // A change of the difference from one stretch to the next beyond this is a step: drift
    // moves it by microseconds, and measurements jitter by well under this.
    static constexpr int64_t kStepNs = 5'000'000;
    // The most the timeline resamples by in all (0.5 %, under a tenth of a semitone)...
    static constexpr double kMaxRateCorrection = 0.005;
    // ...and to pull in steps (0.1 %, inaudible).
    static constexpr double kMaxPullCorrection = 0.001;

    // Throws AudioCaptureError when the input format can't be converted.
    AudioCaptureTimeline(int inputSampleRate, int inputChannelCount, Output output);

    // Adds `frames` interleaved float frames (nullptr: a hole in the stream, kept as silence)
    // whose first frame was captured at `capturedNs` on HostClock. Converted audio gathers until
    // flush(); a stall first hands on what gathered before it. Throws AudioConversionError when
    // the stretch can't be converted: it is dropped and the next one starts a new timeline.
    void add(const float* interleaved, int64_t frames, int64_t capturedNs);
    // Hands on the audio gathered since the last flush as one buffer, if there is any.
    void flush();
    // The next stretch starts a new timeline at its measured time.
    void restart();

    // The rate correction in use: output frames per input frame over the nominal ratio, minus 1.
    double rateCorrection() const { return m_correction; }

private:
    static int64_t outputFramesToNs(int64_t frames);
    // Where on HostClock the next input frame falls by the count.
    int64_t countedNs() const;
    void follow(int64_t differenceNs, int64_t frames);
    void setCorrection(double correction);

    AudioConverter m_converter;
    Output m_output;
    bool m_anchored = false;
    int64_t m_anchorNs = 0; // time of the first output frame counted from
    int64_t m_outputFrames = 0; // converted frames since then, handed on or gathered
    int64_t m_lastEndNs = INT64_MIN;
    AudioPCMBufferRef m_gathered;
    int64_t m_lastDifferenceNs = 0; // at the last stretch of this timeline
    double m_stepsNs = 0.0; // the part of the difference that came in steps, not yet pulled in
    double m_learnedDrift = 0.0; // the loop's integral part
    double m_correction = 0.0;
    bool m_correctionRefused = false;
};

} // namespace qv::platform
