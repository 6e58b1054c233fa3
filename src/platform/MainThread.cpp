#include "platform/MainThread.h"

#include "platform/Logging.h"

#include <deque>
#include <mutex>

namespace qv::platform {

namespace {

// The work itself waits here, behind a standard mutex, and Qt carries only a call without
// state that takes the oldest item. Qt's own queue orders the hand-over with locks and atomics
// that ThreadSanitizer does not see; this mutex it does, so the work and everything it captured
// reach the main thread visibly in order.
std::mutex g_mutex;
std::deque<std::function<void()>> g_work;

void runOldest()
{
    std::function<void()> fn;
    {
        std::lock_guard lock(g_mutex);
        if (g_work.empty())
            return;
        fn = std::move(g_work.front());
        g_work.pop_front();
    }
    fn();
}

} // namespace

void runOnMain(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcPlatform) << "No application object: work for the main thread was dropped";
        return;
    }
    {
        std::lock_guard lock(g_mutex);
        g_work.push_back(std::move(fn));
    }
    // One call per item, so items run in posting order. A lambda without captures: Qt's call
    // object then holds nothing that the main thread reads.
    QMetaObject::invokeMethod(app, [] { runOldest(); }, Qt::QueuedConnection);
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace qv::platform
