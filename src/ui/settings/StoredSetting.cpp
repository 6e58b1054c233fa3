/*
 * Each binding is built from a getter, a setter and its key; the lambdas copy key and default, so
 * a binding stays usable after the caller's arguments are gone. Boolean, number and text reads go
 * to the store's typed getters, while integers are decoded here from the raw variant. Writes of
 * all four kinds end in one setValue call.
 */
#include "ui/settings/StoredSetting.h"

#include "platform/desktop/SettingsStore.h"

#include <cmath>
#include <limits>

namespace qv::ui {
namespace {

platform::SettingsStore& store()
{
    return platform::SettingsStore::shared();
}

} // namespace

bool StoredSetting::readBool(const QString& key, bool defaultValue)
{
    return store().boolValue(key, defaultValue);
}

int64_t StoredSetting::readInteger(const QString& key, int64_t defaultValue)
{
    // The raw variant is taken because its type picks the conversion; an invalid one matches no
    // case and gives the default.
    const QVariant stored = store().value(key);
    bool ok = false;
    double number = 0;
    switch (stored.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return stored.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        number = stored.toDouble();
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // The settings file keeps text.
        const QString text = stored.toString().trimmed();
        // Tried before the double, which is exact only up to 2^53: "9007199254740993" would come
        // back ending in 992.
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        // Takes text such as "2.9" or "1e3", which then goes through the truncation below and
        // gives 2 or 1000; "abc" gives the default.
        number = text.toDouble(&ok);
        if (!ok)
            return defaultValue;
        break;
    }
    default:
        return defaultValue;
    }
    if (std::isnan(number))
        return defaultValue;
    // A number written elsewhere as a fraction or beyond the integer range: its whole part,
    // saturated (a plain conversion of such a double is undefined).
    constexpr double limit = 9.2233720368547758e18; // 2^63
    // Equality counts too: 2^63 is one more than the largest int64_t.
    if (number >= limit)
        return std::numeric_limits<int64_t>::max();
    if (number <= -limit)
        return std::numeric_limits<int64_t>::min();
    // Drops the fraction towards zero, so -2.9 gives -2.
    return static_cast<int64_t>(std::trunc(number));
}

double StoredSetting::readNumber(const QString& key, double defaultValue)
{
    return store().doubleValue(key, defaultValue);
}

QString StoredSetting::readText(const QString& key, const QString& defaultValue)
{
    return store().stringValue(key, defaultValue);
}

void StoredSetting::write(const QString& key, const QVariant& value)
{
    store().setValue(key, value);
}

Binding<bool> StoredSetting::boolean(const QString& key, bool defaultValue)
{
    return { [key, defaultValue] { return readBool(key, defaultValue); },
        [key](const bool& value) { write(key, value); }, { key } };
}

Binding<int64_t> StoredSetting::integer(const QString& key, int64_t defaultValue)
{
    // Stored explicitly as qlonglong, a type readInteger lists; where int64_t is long, a variant
    // of that type would match none of its cases.
    return { [key, defaultValue] { return readInteger(key, defaultValue); },
        [key](const int64_t& value) { write(key, QVariant::fromValue<qlonglong>(value)); },
        { key } };
}

Binding<double> StoredSetting::number(const QString& key, double defaultValue)
{
    return { [key, defaultValue] { return readNumber(key, defaultValue); },
        [key](const double& value) { write(key, value); }, { key } };
}

Binding<QString> StoredSetting::text(const QString& key, const QString& defaultValue)
{
    return { [key, defaultValue] { return readText(key, defaultValue); },
        [key](const QString& value) { write(key, value); }, { key } };
}

} // namespace qv::ui
