/*
 * Keeps the user's hidden applications as one encoded byte array under a single settings key;
 * AppInfo does the encoding and decoding.
 */
#include "capture/HiddenApplicationsList.h"

#include "model/Constants.h"
#include "platform/desktop/SettingsStore.h"

namespace qv {
namespace {

QString key()
{
    return QString::fromUtf8(Constants::UserDefaultsKey::hiddenApps.data(),
        Constants::UserDefaultsKey::hiddenApps.size());
}

std::optional<std::string> storedData(platform::SettingsStore& store)
{
    QVariant value = store.value(key());
    // A value of another type is treated like a missing one rather than converted, so load() gives
    // none and excludedBundleIDs() an empty list.
    if (!value.isValid() || value.typeId() != QMetaType::QByteArray)
        return std::nullopt; // missing, or not data
    QByteArray data = value.toByteArray();
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

} // namespace

std::optional<std::vector<AppInfo>> HiddenApplicationsList::load(platform::SettingsStore& store)
{
    auto data = storedData(store);
    return data ? AppInfo::decodeList(*data) : std::nullopt;
}

void HiddenApplicationsList::save(platform::SettingsStore& store, const std::vector<AppInfo>& list)
{
    std::string data = AppInfo::encodeList(list);
    // The explicit length makes a deep copy of the bytes, so the store doesn't depend on the local
    // string.
    store.setValue(key(), QByteArray(data.data(), static_cast<qsizetype>(data.size())));
}

std::vector<std::string> HiddenApplicationsList::excludedBundleIDs(platform::SettingsStore& store)
{
    auto data = storedData(store);
    return data ? AppInfo::bundleIDsToExclude(*data) : std::vector<std::string> {};
}

} // namespace qv
