#pragma once
// Hands work to the main thread (the Qt event loop of the application object's thread), or to
// the thread of any QObject.
// Thread: any.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <functional>

namespace qv::platform {

// Posts `fn` to the main thread's event loop; it runs there later, in posting order, also when
// the caller is the main thread itself. Without an application object the work is dropped
// with a warning (there is no loop that could ever run it).
void runOnMain(std::function<void()> fn);

// Posts `fn` to the event loop of `receiver`'s thread, like runOnMain. When `receiver` is
// deleted before the loop gets to it, the work is dropped (and destroyed on that thread).
void runOnThreadOf(QObject* receiver, std::function<void()> fn);

// True on the thread of the application object.
bool isMainThread();

// An awaitable that resumes the awaiting coroutine on the main thread:
//   co_await qv::platform::resumeOnMain();
struct MainThreadAwaiter {
    bool await_ready() const noexcept { return isMainThread(); }
    template <typename Handle> void await_suspend(Handle handle) const
    {
        runOnMain([handle] { handle.resume(); });
    }
    void await_resume() const noexcept { }
};

inline MainThreadAwaiter resumeOnMain()
{
    return {};
}

} // namespace qv::platform
