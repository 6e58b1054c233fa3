#include "ui/settings/AlphaSupportCheck.h"

#include "model/Constants.h"
#include "recording/OffMainJob.h"
#include "ui/settings/SettingsServices.h"
#include "ui/settings/StoredSetting.h"

#include <QPointer>

namespace qv::ui {
namespace {

QCoro::Task<> check(std::function<AlphaSupport()> probe, QPointer<QObject> receiver,
    std::function<void(const AlphaSupport&)> apply)
{
    const AlphaSupport answer = co_await runOffMain(std::move(probe));
    const QString key = QString::fromUtf8(Constants::UserDefaultsKey::enableAlphaChannel.data(),
        static_cast<qsizetype>(Constants::UserDefaultsKey::enableAlphaChannel.size()));
    if (receiver && apply)
        apply(answer);
    if (!answer.isAlphaChannelSupported && StoredSetting::readBool(key, false))
        StoredSetting::write(key, false);
}

} // namespace

void AlphaSupportCheck::start(const SettingsServices& services, QObject* receiver,
    std::function<void(const AlphaSupport&)> apply)
{
    check(services.withDefaults().alphaSupport, receiver, std::move(apply));
}

} // namespace qv::ui
