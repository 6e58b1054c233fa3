#pragma once
// What the coordinator shares with the capture handlers of the running recording: the flags
// they consult for every buffer and the counts they keep. The coordinator changes the flags on
// the main thread; the handlers read them on the capture threads. Atomics only.

#include <atomic>
#include <cstdint>

namespace qv {

struct LiveRecordingState {
    std::atomic<bool> isPaused { false };
    // A stop or a failure has begun: no restart of a broken stream is tried.
    std::atomic<bool> isStoppingRecording { false };
    std::atomic<bool> isStreamRecoveryInProgress { false };
    std::atomic<bool> awaitingStreamRestartFirstFrame { false };
    // The writer-failure path has acted for the current recording.
    std::atomic<bool> didHandleWriterFailure { false };
    // Screen frames the stream delivered, and those the writer took, in this recording (with
    // the window pump, the pump counts what the writer took).
    std::atomic<int64_t> framesCaptured { 0 };
    std::atomic<int64_t> framesWritten { 0 };
    // The end of the newest frame taken (HostClock nanoseconds, 0 before the first): where the
    // picture ends when the capture stops, and the sound with it. A stop before the first frame
    // sets it to the moment of the stop.
    std::atomic<int64_t> pictureEndNs { 0 };
};

} // namespace qv
