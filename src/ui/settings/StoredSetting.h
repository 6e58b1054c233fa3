#pragma once
// Bindings over one key of the user's settings (platform::SettingsStore::shared()): a read
// gives the stored value, or the given default while the key is absent or unreadable, and
// never writes that default; a write stores at once. Numbers read as stored: a value out of
// any range, NaN or infinite is handed to the control as it is (an integer saturates), and
// the control shows it without rewriting it.
// Thread: main.

#include "ui/settings/Binding.h"

#include <QString>
#include <QVariant>

#include <cstdint>

namespace qv::ui {

class StoredSetting {
public:
    static Binding<bool> boolean(const QString& key, bool defaultValue);
    static Binding<int64_t> integer(const QString& key, int64_t defaultValue);
    static Binding<double> number(const QString& key, double defaultValue);
    static Binding<QString> text(const QString& key, const QString& defaultValue);

    // The readers behind those bindings.
    static bool readBool(const QString& key, bool defaultValue);
    static int64_t readInteger(const QString& key, int64_t defaultValue);
    static double readNumber(const QString& key, double defaultValue);
    static QString readText(const QString& key, const QString& defaultValue);
    static void write(const QString& key, const QVariant& value);
};

} // namespace qv::ui
