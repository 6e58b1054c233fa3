/*
 * Exercises the threading base: a queue that runs work one piece at a time on its own thread,
 * posting to the main thread, and coroutines that await queue work. Values are handed between
 * threads mostly without locks, relying on the order of the queue, on sync() waiting and on the
 * queue finishing its work when destroyed. Failures must reach whoever waits for the work and
 * leave the queue usable.
 */
#include "platform/core/SerialQueue.h"
#include "platform/core/MainThread.h"

#include "TestSupport.h"

#include <QCoroFuture>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <stdexcept>

using namespace qv::platform;

namespace {

std::string currentThreadName()
{
    // Linux limits a thread name to 15 characters and the closing zero, which is why the long
    // queue names are expected cut short.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

} // namespace

TEST(SerialQueue, RunsWorkInOrderOnItsOwnNamedThread)
{
    // Needs no lock: only the queue's thread appends, and the test reads it after the queue's
    // scope has ended.
    std::vector<int> order;
    std::string threadName;
    {
        SerialQueue queue("com.quorvantelis.profiler");
        for (int i = 0; i < 100; ++i)
            queue.async([&order, i] { order.push_back(i); });
        queue.sync([&] {
            threadName = currentThreadName();
            EXPECT_TRUE(queue.isCurrent());
            // A sync call from the queue itself runs at once rather than waiting on itself.
            bool nested = false;
            queue.sync([&] { nested = true; });
            EXPECT_TRUE(nested);
        });
        EXPECT_FALSE(queue.isCurrent());
        // Work still queued when the queue goes away is run, not dropped.
        queue.async([&order] { order.push_back(100); });
    }
    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(threadName, "com.quorvanteli");
}

TEST(SerialQueue, FailingWorkNeitherStopsTheQueueNorHangsAWaiter)
{
    SerialQueue queue("failing");
    queue.async([] { throw std::runtime_error("lost"); });
    // sync() hands the exception to its caller, whereas the one thrown in async() above has nobody
    // waiting and must not end the thread.
    EXPECT_EQ(qv::test::thrownText<std::runtime_error>(
                  [&] { queue.sync([] { throw std::runtime_error("seen"); }); }),
        "seen");
    int after = 0;
    queue.sync([&] { after = 1; });
    EXPECT_EQ(after, 1);
}

TEST(MainThread, WorkPostedFromAnyThreadRunsOnTheMainThreadInOrder)
{
    SerialQueue worker("poster");
    std::vector<int> seen;
    std::atomic<bool> allOnMain = true;
    for (int i = 0; i < 10; ++i)
        worker.async([&, i] {
            runOnMain([&, i] {
                allOnMain = allOnMain && isMainThread();
                seen.push_back(i);
            });
        });
    // The posted work needs this very thread, so the wait has to let the main loop run; blocking
    // here would never see the ten entries.
    ASSERT_TRUE(qv::test::waitUntil([&] { return seen.size() == 10; }));
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(seen[i], i);

    // Posting from the main thread still defers the work to the loop.
    bool ran = false;
    runOnMain([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(qv::test::waitUntil([&] { return ran; }));
}

namespace {

struct Hops {
    std::string workThread;
    bool resumedOnMain = false;
    int value = 0;
    bool failureArrived = false;
    bool resumedOnMainAfterHop = false;
};

// Holds the queue by reference, so the queue must live until the task has finished.
QCoro::Task<Hops> awaitWorkOnAQueue(SerialQueue& queue)
{
    Hops hops;
    hops.value = co_await queue.submit([&hops] {
        hops.workThread = currentThreadName();
        return 42;
    });
    hops.resumedOnMain = isMainThread();
    try {
        co_await queue.submit([] { throw std::runtime_error("encoder failed"); });
    } catch (const std::runtime_error&) {
        // Catching it here shows two things at once: the exception crossed from the queue to the
        // awaiting coroutine, and it arrived on the main thread.
        hops.failureArrived = isMainThread();
    }
    // Leave the main thread by hand and come back.
    co_await queue.submit([] {});
    co_await resumeOnMain();
    hops.resumedOnMainAfterHop = isMainThread();
    co_return hops;
}

} // namespace

TEST(MainThread, CoroutineAwaitsWorkOnAQueueAndResumesOnTheMainThread)
{
    SerialQueue queue("FixedRateZoomPump");
    // waitFor() runs an event loop until the task is done, which lets the coroutine resume on the
    // main thread while the test waits on it.
    const Hops hops = QCoro::waitFor(awaitWorkOnAQueue(queue));
    EXPECT_EQ(hops.workThread, "FixedRateZoomPu");
    EXPECT_EQ(hops.value, 42);
    EXPECT_TRUE(hops.resumedOnMain);
    EXPECT_TRUE(hops.failureArrived);
    EXPECT_TRUE(hops.resumedOnMainAfterHop);
}
