#include "platform/MainThread.h"

#include "platform/Logging.h"

namespace qv::platform {

void runOnMain(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcPlatform) << "No application object: work for the main thread was dropped";
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace qv::platform
