/*
 * Runs the support probe off the main thread in a coroutine and brings the answer back to the view
 * and the stored switch. g_running goes up in start() and down as the last step of check(), so a
 * check counts as running until its setting write is done.
 */
#include "ui/settings/AlphaSupportCheck.h"

#include "model/Constants.h"
#include "platform/core/OffMainJob.h"
#include "ui/settings/SettingsServices.h"
#include "ui/settings/StoredSetting.h"

#include <QPointer>

namespace qv::ui {
namespace {

int g_running = 0;

QCoro::Task<> check(std::function<AlphaSupport()> probe, QPointer<QObject> receiver,
    std::function<void(const AlphaSupport&)> apply)
{
    const AlphaSupport answer = co_await platform::runOffMain(std::move(probe));
    const QString key = QString::fromUtf8(Constants::UserDefaultsKey::enableAlphaChannel.data(),
        static_cast<qsizetype>(Constants::UserDefaultsKey::enableAlphaChannel.size()));
    // The receiver guards the callback alone; the write below happens even when the view is gone.
    if (receiver && apply)
        apply(answer);
    if (!answer.isAlphaChannelSupported && StoredSetting::readBool(key, false))
        StoredSetting::write(key, false);
    --g_running;
}

} // namespace

void AlphaSupportCheck::start(const SettingsServices& services, QObject* receiver,
    std::function<void(const AlphaSupport&)> apply)
{
    ++g_running;
    check(services.withDefaults().alphaSupport, receiver, std::move(apply));
}

int AlphaSupportCheck::running()
{
    return g_running;
}

} // namespace qv::ui
