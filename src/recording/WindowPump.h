#pragma once
// The fixed-rate window pump of window recordings with click-to-zoom: capture threads hand it
// their frames, and for every tick of its own timer it writes one frame to the movie writer,
// rendered through the live zoom when the picture changed or the zoom moves, else the frame it
// rendered last once more. Tick n is due at start + n / rate on the host clock and writes at
// that time, start being the first frame's end; it shows the newest picture captured by its
// time (a frame's picture is of a frame's length before its end), so a picture lies where it
// was captured however late it was delivered or the tick ran, and a still window keeps pace
// with the audio. A tick is written once a picture captured after its time has come, or after
// kMaxWaitNs (a capture held up on a loaded machine: the picture it has then). The first
// frame is written at tick 0. Times go on through a pause (the writer's offset takes the pause
// out once). Nothing due while paused or while a broken stream recovers is written; the ticks
// due before such a hold are written at its start with the pictures they have. A frame counts
// as changed unless it equals the frame rendered last byte for byte. Ticks the timer delivered
// late are written too, up to half a second of them. At the stop the picture ends with the
// capture: no tick past the newest frame's end is written, and finish() writes those due up to
// it, waiting for room at the encoder (nothing comes after them to stand in for one). After a
// refused append the pump asks the writer whether it failed, and reports that once; a frame
// the writer refused counts as dropped.
//
// Threads: submitFrame() from capture threads (it only queues the frame under a short lock,
// never waits for a tick); the ticks run on the serial queue "FixedRateZoomPump", timed by a
// thread of the pump's own; the failure handler runs on that queue. The start of a hold
// (setPaused(true), setRecovering(true)) waits for the queue. stop(), finish() and the
// destructor from the owner, on any thread but the queue's (finish() may wait on the
// encoder): a tick already running completes, none starts afterwards.

#include "platform/core/MediaTime.h"
#include "platform/core/PixelBuffer.h"
#include "platform/core/SerialQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qv {

class MediaWriter;
class RecordingTimeline;
class ZoomRenderer;

class WindowPump {
public:
    using Clock = std::function<int64_t()>; // CLOCK_MONOTONIC nanoseconds
    using FailureHandler = std::function<void()>;

    // How long a tick waits for the picture captured by its time.
    static constexpr int64_t kMaxWaitNs = 250'000'000;

    // `renderer` and `timeline` may be null. The rate is clamped to at least 1.
    WindowPump(std::shared_ptr<MediaWriter> writer, std::shared_ptr<ZoomRenderer> renderer,
        std::shared_ptr<RecordingTimeline> timeline, int frameRate, Clock clock = {});
    ~WindowPump();
    WindowPump(const WindowPump&) = delete;
    WindowPump& operator=(const WindowPump&) = delete;

    void setFailureHandler(FailureHandler handler);

    // A captured frame and its end time (host clock), in the order captured; the first starts
    // the pump at that time.
    void submitFrame(platform::PixelBufferRef frame, platform::MediaTime endTime);
    // A tick due while paused or recovering writes nothing, also when it runs after the
    // hold has ended, so a frame after the hold never lands before one written ahead of it
    // once the writer's offset takes the hold out. Call setPaused(true) before the offset's
    // span begins and setPaused(false) after it ends. A recovery ends with the first frame of
    // the new stream: ticks due before `until` (that frame's end) are held too, as the
    // writer's correction places that frame right after the last one written.
    void setPaused(bool paused);
    void setRecovering(bool recovering, std::optional<platform::MediaTime> until = std::nullopt);

    // The stop, in two steps around the capture's own: closeAtNewestFrame() before it, so no
    // tick past the newest frame's end is written; finish() after it writes the ticks due up
    // to that end and stops. The picture then ends with the last captured frame.
    void closeAtNewestFrame();
    void finish();
    // Stops without writing more (a failed or interrupted recording).
    void stop();
    bool isRunning() const;

    struct Stats {
        int64_t ticks = 0; // ticks that wrote a frame
        int64_t rendered = 0; // of those, rendered anew
        int64_t skipped = 0; // of those, the last rendered frame again
        int64_t written = 0; // of those, taken by the writer
        int64_t dropped = 0; // of those, refused by the writer
    };
    Stats stats() const;
    // "📊 Frame skip stats: …", nothing before the first written frame.
    void logFrameSkipStats() const;

private:
    void runTimer();
    void stopTimer();
    // Writes the ticks up to n that can be: all of those due before `decidedBeforeNs`.
    void tick(int64_t n, int64_t decidedBeforeNs);
    void write(const platform::PixelBufferRef& picture, platform::MediaTime pts);
    void append(const platform::PixelBufferRef& frame, platform::MediaTime pts);
    void hold(bool held, std::atomic<bool>& flag, bool value, int64_t endNs);
    bool heldAt(int64_t dueNs);
    int64_t dueTickAt(int64_t timeNs) const; // -1 before the first frame
    void reportFailure();

    const std::shared_ptr<MediaWriter> m_writer;
    const std::shared_ptr<ZoomRenderer> m_renderer;
    const std::shared_ptr<RecordingTimeline> m_timeline;
    const int m_rate;
    Clock m_clock;
    std::atomic<bool> m_paused { false };
    std::atomic<bool> m_recovering { false };
    // The latest hold on the pump's clock; the end is absent while it lasts.
    std::mutex m_holdMutex;
    std::optional<int64_t> m_holdStartNs;
    std::optional<int64_t> m_holdEndNs;

    // The frames the capture threads hand over, not yet shown, and the picture ticks show.
    struct Captured {
        platform::PixelBufferRef frame;
        int64_t capturedNs;
    };
    static constexpr size_t kMaxPending = 8;
    mutable std::mutex m_slotMutex;
    std::deque<Captured> m_pending;
    platform::PixelBufferRef m_current;
    int64_t m_newestCapturedNs = INT64_MIN;
    int64_t m_lastTick = -1;
    std::optional<platform::MediaTime> m_startPTS;
    int64_t m_latestEndNs = 0;
    bool m_closed = false; // no tick past m_latestEndNs
    bool m_finishing = false; // the stop's last ticks: on the pump's queue only

    // Timer.
    mutable std::mutex m_timerMutex;
    std::condition_variable m_timerWake;
    bool m_stopping = false;
    std::atomic<int64_t> m_startNs { 0 }; // tick 0 is due then: the first frame's end
                                          // (set with m_startPTS)
    std::thread m_timer;
    std::atomic<bool> m_tickQueued { false };

    // Pump queue only.
    platform::PixelBufferRef m_lastRenderedInput;
    platform::PixelBufferRef m_lastProcessed;
    FailureHandler m_failureHandler;
    bool m_failureReported = false;

    std::atomic<int64_t> m_ticks { 0 };
    std::atomic<int64_t> m_rendered { 0 };
    std::atomic<int64_t> m_skipped { 0 };
    std::atomic<int64_t> m_written { 0 };
    std::atomic<int64_t> m_dropped { 0 };

    // Last: destroyed first, so no tick outlives the fields above.
    std::unique_ptr<platform::SerialQueue> m_queue;
};

} // namespace qv
