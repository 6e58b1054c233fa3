#pragma once
// The user's settings: one INI file, by default $XDG_CONFIG_HOME/quorvantelis/quorvantelis.conf.
// Typed reads take the value to use when the key is missing or unusable; every write that
// changes a value announces the key through valueChanged.
// A file that is there but does not read cleanly (not INI, unreadable) reads as what could be
// read, and before the first change is written over it, it is kept beside itself as
// "<file>.unreadable-<date>-<time>", named in one console line; a file that reads cleanly is
// never copied.
// Thread: any. Every access to the QSettings object holds one lock, also the write-back that
// QSettings and the store run from the creating thread's event loop (the file is written there,
// by sync() or on destruction). valueChanged is emitted on the writing thread, so receivers on
// other threads get it queued.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace qv::platform {

class SettingsStore : public QObject {
    Q_OBJECT
public:
    // A store over the given INI file (its folder is created when the first value is written).
    explicit SettingsStore(const std::filesystem::path& file, QObject* parent = nullptr);
    ~SettingsStore() override;

    // The process-wide store, created on first use over defaultFile().
    static SettingsStore& shared();
    // Replaces the process-wide store with one whose file lies in `folder` (tests), or with a
    // fresh one over defaultFile() when no folder is given. References to the old one dangle.
    static void resetShared(const std::optional<std::filesystem::path>& folder = std::nullopt);
    static std::filesystem::path defaultFile();
    static constexpr const char* kFileName = "quorvantelis.conf";
    static constexpr const char* kUnreadableSuffix = ".unreadable-";

    std::filesystem::path file() const { return m_file; }

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const; // invalid when missing

    // Plain reads: a missing key gives the default; a stored value converts as Qt converts it.
    bool boolValue(const QString& key, bool defaultValue = false) const;
    int intValue(const QString& key, int defaultValue = 0) const;
    double doubleValue(const QString& key, double defaultValue = 0.0) const;
    QString stringValue(const QString& key, const QString& defaultValue = {}) const;
    QByteArray dataValue(const QString& key) const;
    // The value's text as the file spelled it when the store read it (IniFileText), while the
    // store still holds the value read from that text: none for a key the file did not hold at
    // the top level, nor once the value was changed (here or by another program, read back
    // since). What QSettings makes of hand-typed text (a list where a comma was, quotes
    // dropped) cannot give that text back.
    std::optional<QByteArray> textAsRead(const QString& key) const;

    // Strict reads: absent unless the stored value really is of that kind (an INI file keeps
    // text, so "true"/"false" count as Booleans and a finite decimal number as a double).
    std::optional<bool> strictBool(const QString& key) const;
    std::optional<double> strictDouble(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Calls `onChange` with the new value (invalid when removed) whenever `key` changes, in
    // `context`'s thread; the subscription ends with `context`.
    QMetaObject::Connection observe(
        const QString& key, const QObject* context, std::function<void(const QVariant&)> onChange);

    // Writes pending changes to the file now (they are written on destruction anyway).
    void sync();

signals:
    void valueChanged(const QString& key, const QVariant& value);

private:
    void scheduleSync();
    // Under m_mutex, before the first change: keeps a file that did not read cleanly.
    void keepUnreadableFile();

    // The top-level values' text as the file spelled it, with the value read from it.
    struct TextAsRead {
        QByteArray text;
        QVariant value;
    };

    std::filesystem::path m_file;
    std::map<QString, TextAsRead> m_textAsRead; // guarded by m_mutex
    int m_readStatus = 0; // QSettings::Status once the file was read
    bool m_keepBeforeWriting = false;
    std::atomic<bool> m_syncPending = false;
    mutable std::mutex m_mutex; // guards every use of m_settings
    std::unique_ptr<QSettings> m_settings;
};

} // namespace qv::platform
