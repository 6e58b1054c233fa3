#include "export/FramePipeline.h"

#include "export/CompositorFrameRenderer.h"
#include "platform/writer/YuvFrameConverter.h"

#include <QImage>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace qv {

namespace {

struct Shared {
    std::mutex mutex;
    std::condition_variable planned; // work arrived, or stop
    std::condition_variable room; // room in the work queue or the window, or stop
    std::condition_variable ready; // a frame for the sink, or stop
    std::deque<CompositorFramePlan> work;
    std::map<std::int64_t, std::shared_ptr<const platform::YuvFrame>> done;
    std::int64_t nextToDeliver = 0;
    bool planningEnded = false;
    bool stop = false;
    std::optional<std::string> error;

    void fail(const std::string& message)
    {
        std::lock_guard lock(mutex);
        if (!error)
            error = message;
        stopLocked();
    }
    void stopLocked()
    {
        stop = true;
        planned.notify_all();
        room.notify_all();
        ready.notify_all();
    }
};

// Frames planned and not yet taken by the sink each hold their source pictures, then the frame
// for the encoder: at 4K 12 MB apiece, where the queues let 32 wait. So at most as many as the
// queues hold, within kInFlightBytes of pictures (four frames at 1080p), and never fewer than
// one for each worker and one more where frames are drawn, or two where a frame is the decoded
// screen handed on, which leaves the workers next to nothing to do. More buys no speed: the
// writer's queue holds the next frames for the encoder, and every frame held here also keeps
// the decoder's pool of pictures that much larger.
constexpr std::int64_t kInFlightBytes = std::int64_t { 12 } << 20;

std::int64_t inFlightLimit(const CompositorFramePlan& plan, int workers, std::int64_t queues)
{
    const std::int64_t output
        = std::int64_t(plan.outputSize.width()) * plan.outputSize.height() * 3 / 2;
    // A decoded picture at its 4:2:0 size, a BGRA one at four bytes a pixel.
    const std::int64_t screen = std::int64_t(plan.screen.width()) * plan.screen.height()
        * (plan.screen.frame ? 3 : 8) / 2;
    const std::int64_t least = CompositorFrameRenderer::showsScreenAlone(plan) ? 2 : workers + 1;
    return std::clamp<std::int64_t>(
        kInFlightBytes / std::max<std::int64_t>({ output, screen, 1 }), least, queues);
}

} // namespace

FramePipeline::FramePipeline(int workers)
{
    if (workers <= 0) {
        // Drawing takes a quarter to a third of an export's processor time, the encoder and
        // the decoder the rest: a quarter of the cores keeps the encoder fed, and each worker
        // holds an output-size picture of its own.
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        workers = (cores + 2) / 4;
    }
    m_workers = std::clamp(workers, 2, 16);
}

FramePipeline::Outcome FramePipeline::run(std::int64_t frameCount, const Planner& planner,
    const Sink& sink, const std::atomic<bool>& cancel)
{
    Shared shared;
    const std::size_t queueLimit = static_cast<std::size_t>(m_workers) * 2;
    const std::int64_t window = m_workers * 2 + 4;
    Outcome outcome;

    // One pool of frames for every worker: it keeps as many as are out at once in the whole
    // pipeline and the writer, where pools of their own kept each worker's most.
    const auto frames = platform::YuvFrameConverter::makeFramePool();
    std::vector<std::thread> threads;
    for (int w = 0; w < m_workers; ++w) {
        threads.emplace_back([&] {
            pthread_setname_np(pthread_self(), "qv-compose");
            platform::YuvFrameConverter converter(frames);
            QImage picture;
            for (;;) {
                CompositorFramePlan plan;
                {
                    std::unique_lock lock(shared.mutex);
                    shared.planned.wait(lock, [&] {
                        return shared.stop || !shared.work.empty() || shared.planningEnded;
                    });
                    if (shared.stop || shared.work.empty())
                        return;
                    plan = std::move(shared.work.front());
                    shared.work.pop_front();
                    shared.room.notify_all();
                    // Keep the reorder buffer bounded: wait until the sink is near this frame.
                    shared.room.wait(lock,
                        [&] { return shared.stop || plan.index < shared.nextToDeliver + window; });
                    if (shared.stop)
                        return;
                }
                auto frame = CompositorFrameRenderer::encoderFrame(plan, picture, converter);
                if (!frame) {
                    shared.fail("Cannot convert a composed frame");
                    return;
                }
                std::lock_guard lock(shared.mutex);
                shared.done.emplace(plan.index, std::move(frame));
                shared.ready.notify_all();
            }
        });
    }

    std::thread sinkThread([&] {
        pthread_setname_np(pthread_self(), "qv-export-sink");
        for (;;) {
            std::shared_ptr<const platform::YuvFrame> frame;
            std::int64_t index = 0;
            {
                std::unique_lock lock(shared.mutex);
                shared.ready.wait(lock, [&] {
                    return shared.stop || shared.nextToDeliver >= frameCount
                        || shared.done.count(shared.nextToDeliver) > 0;
                });
                if (shared.stop || shared.nextToDeliver >= frameCount)
                    return;
                index = shared.nextToDeliver;
                auto found = shared.done.find(index);
                frame = std::move(found->second);
                shared.done.erase(found);
            }
            if (cancel.load() || !sink(index, std::move(frame))) {
                std::lock_guard lock(shared.mutex);
                shared.stopLocked();
                return;
            }
            std::lock_guard lock(shared.mutex);
            ++shared.nextToDeliver;
            shared.room.notify_all();
        }
    });

    // Frames that may be planned and not yet taken by the sink, as the last plan asks.
    std::int64_t inFlight = 1;
    for (std::int64_t index = 0; index < frameCount; ++index) {
        if (cancel.load()) {
            std::lock_guard lock(shared.mutex);
            shared.stopLocked();
            break;
        }
        {
            // Before the planner reads the next pictures, not while it holds them.
            std::unique_lock lock(shared.mutex);
            shared.room.wait(
                lock, [&] { return shared.stop || index < shared.nextToDeliver + inFlight; });
            if (shared.stop)
                break;
        }
        std::optional<CompositorFramePlan> plan;
        try {
            plan = planner(index);
        } catch (const std::exception& error) {
            shared.fail(error.what());
            break;
        }
        if (!plan) {
            std::lock_guard lock(shared.mutex);
            shared.stopLocked();
            break;
        }
        inFlight = inFlightLimit(*plan, m_workers, window + std::int64_t(queueLimit));
        std::unique_lock lock(shared.mutex);
        shared.room.wait(lock, [&] { return shared.stop || shared.work.size() < queueLimit; });
        if (shared.stop)
            break;
        shared.work.push_back(std::move(*plan));
        shared.planned.notify_one();
    }
    {
        std::lock_guard lock(shared.mutex);
        shared.planningEnded = true;
        shared.planned.notify_all();
    }
    sinkThread.join();
    {
        // The sink has ended: workers waiting for room must not wait on.
        std::lock_guard lock(shared.mutex);
        shared.stopLocked();
    }
    for (auto& thread : threads)
        thread.join();
    outcome.delivered = shared.nextToDeliver;
    outcome.error = shared.error;
    outcome.cancelled = cancel.load();
    return outcome;
}

} // namespace qv
