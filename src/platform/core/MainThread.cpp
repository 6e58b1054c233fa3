#include "platform/core/MainThread.h"

#include "platform/core/Logging.h"

#if defined(__SANITIZE_THREAD__)
#define QV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_THREAD_SANITIZER 1
#endif
#endif

#ifdef QV_THREAD_SANITIZER
#include <mutex>
#endif

namespace qv::platform {

namespace {

#ifdef QV_THREAD_SANITIZER
// ThreadSanitizer cannot see the lock inside Qt's event queue (libQt6Core is not built with it)
// that orders a post before its delivery, so everything the poster wrote would look raced by
// the receiving thread. Posting under a lock of our own, and taking that lock before the work
// runs or is destroyed, shows it the same order. Only the ThreadSanitizer build has this.
// Recursive: work that Qt refuses at once is destroyed on the posting thread, inside post().
std::recursive_mutex& handOffLock()
{
    static std::recursive_mutex lock;
    return lock;
}

class HandOff {
public:
    explicit HandOff(std::function<void()> fn)
        : m_fn(std::move(fn))
    {
    }
    HandOff(HandOff&& other) noexcept = default;
    HandOff(const HandOff&) = delete;
    HandOff& operator=(const HandOff&) = delete;
    // Work dropped undelivered (its receiver deleted, or the application ended first) is
    // destroyed on the receiving thread, which takes the lock before it touches anything. The
    // poster's moved-from copy takes it too, inside post(), where it is held already.
    ~HandOff() { received(); }

    void operator()()
    {
        received();
        m_fn();
    }

private:
    static void received() { std::lock_guard lock(handOffLock()); }

    std::function<void()> m_fn;
};

void post(QObject* receiver, std::function<void()> fn)
{
    std::lock_guard lock(handOffLock());
    QMetaObject::invokeMethod(receiver, HandOff(std::move(fn)), Qt::QueuedConnection);
}
#else
void post(QObject* receiver, std::function<void()> fn)
{
    QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
}
#endif

} // namespace

void runOnMain(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcCore) << "No application object: work for the main thread was dropped";
        return;
    }
    post(app, std::move(fn));
}

void runOnThreadOf(QObject* receiver, std::function<void()> fn)
{
    if (receiver)
        post(receiver, std::move(fn));
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace qv::platform
