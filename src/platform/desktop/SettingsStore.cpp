#include "platform/desktop/SettingsStore.h"

#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/DesktopLogging.h"
#include "platform/desktop/IniFileText.h"
#include "platform/desktop/XdgPaths.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QSettings>

#include <cmath>
#include <map>

namespace qv::platform {

namespace {

std::mutex gSharedMutex;
std::unique_ptr<SettingsStore> gShared;

// A file as Qt tells whether it changed: its size and modification time.
struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const std::filesystem::path& file)
{
    std::error_code error;
    FileStamp stamp { std::filesystem::file_size(file, error), {} };
    if (error)
        stamp.size = 0; // a folder in the file's place
    stamp.time = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return stamp;
}

// The files found unreadable and not kept yet, as they were then. Qt reads a file once per
// process and again only when its size or time changed: a later store over the same unchanged
// file is told it read cleanly, from what Qt kept of the first reading.
std::mutex gUnreadableMutex;
std::map<std::filesystem::path, FileStamp> gUnreadable;

std::filesystem::path keyOf(const std::filesystem::path& file)
{
    std::error_code error;
    return std::filesystem::absolute(file, error).lexically_normal();
}

bool readUncleanly(const std::filesystem::path& file, QSettings::Status status)
{
    const auto stamp = stampOf(file);
    if (!stamp)
        return false; // no file: the defaults, read cleanly
    std::lock_guard lock(gUnreadableMutex);
    const auto key = keyOf(file);
    if (status != QSettings::NoError) {
        gUnreadable[key] = *stamp;
        return true;
    }
    const auto known = gUnreadable.find(key);
    if (known == gUnreadable.end())
        return false;
    if (known->second == *stamp)
        return true;
    gUnreadable.erase(known);
    return false;
}

// Keeps `file` beside itself under a name that says what it is: a copy, or, when no copy can be
// made (a file that cannot be read, a full disk), the file itself moved there. The name kept,
// or none.
std::optional<std::filesystem::path> keepBeside(const std::filesystem::path& file)
{
    const std::string stem = file.string() + SettingsStore::kUnreadableSuffix
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::filesystem::path kept
            = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        std::error_code error;
        if (std::filesystem::exists(kept, error) || error)
            continue;
        if (std::filesystem::copy_file(file, kept, error))
            return kept;
        if (error == std::errc::file_exists)
            continue;
        std::filesystem::remove(kept, error); // a partial copy
        std::filesystem::rename(file, kept, error);
        if (!error)
            return kept;
        return std::nullopt;
    }
    return std::nullopt;
}

// QSettings posts itself an UpdateRequest on every change and writes the file back when its
// thread's loop delivers it. That write-back reads and resets what other threads are changing,
// so it takes the store's lock like every other access.
class LockedSettings : public QSettings {
public:
    LockedSettings(const std::filesystem::path& file, std::mutex& lock)
        : QSettings(QString::fromStdString(file.string()), QSettings::IniFormat)
        , m_lock(lock)
    {
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return QSettings::event(event);
        std::lock_guard guard(m_lock);
        return QSettings::event(event);
    }

private:
    std::mutex& m_lock;
};

} // namespace

SettingsStore::SettingsStore(const std::filesystem::path& file, QObject* parent)
    : QObject(parent)
    , m_file(file)
    , m_settings(std::make_unique<LockedSettings>(file, m_mutex))
{
    // QSettings reads the file at its first use, not as it is made; its status then tells how
    // that went.
    m_settings->contains(QString());
    m_readStatus = m_settings->status();
    m_keepBeforeWriting = readUncleanly(m_file, QSettings::Status(m_readStatus));
    if (QFile text(QString::fromStdString(m_file.string())); text.open(QIODevice::ReadOnly))
        for (auto& [key, spelled] : IniFileText::topLevelValues(text.readAll()))
            m_textAsRead[key] = { std::move(spelled), m_settings->value(key) };
}

SettingsStore::~SettingsStore()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
}

std::filesystem::path SettingsStore::defaultFile()
{
    return XdgPaths::appConfigDir() / kFileName;
}

SettingsStore& SettingsStore::shared()
{
    std::lock_guard lock(gSharedMutex);
    if (!gShared)
        gShared = std::make_unique<SettingsStore>(defaultFile());
    return *gShared;
}

void SettingsStore::resetShared(const std::optional<std::filesystem::path>& folder)
{
    std::lock_guard lock(gSharedMutex);
    gShared.reset();
    gShared = std::make_unique<SettingsStore>(folder ? *folder / kFileName : defaultFile());
}

bool SettingsStore::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}

QVariant SettingsStore::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->value(key);
}

bool SettingsStore::boolValue(const QString& key, bool defaultValue) const
{
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toBool() : defaultValue;
}

int SettingsStore::intValue(const QString& key, int defaultValue) const
{
    const QVariant stored = value(key);
    bool ok = false;
    const int result = stored.toInt(&ok);
    return ok ? result : defaultValue;
}

double SettingsStore::doubleValue(const QString& key, double defaultValue) const
{
    const QVariant stored = value(key);
    bool ok = false;
    const double result = stored.toDouble(&ok);
    return ok ? result : defaultValue;
}

QString SettingsStore::stringValue(const QString& key, const QString& defaultValue) const
{
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toString() : defaultValue;
}

QByteArray SettingsStore::dataValue(const QString& key) const
{
    return value(key).toByteArray();
}

std::optional<QByteArray> SettingsStore::textAsRead(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_textAsRead.find(key);
    if (found == m_textAsRead.end() || !m_settings->contains(key)
        || m_settings->value(key) != found->second.value)
        return std::nullopt;
    return found->second.text;
}

std::optional<bool> SettingsStore::strictBool(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<double> SettingsStore::strictDouble(const QString& key) const
{
    const QVariant stored = value(key);
    bool ok = false;
    double result = 0;
    switch (stored.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::QString:
        result = stored.toDouble(&ok);
        break;
    default:
        break;
    }
    if (!ok || !std::isfinite(result))
        return std::nullopt;
    return result;
}

void SettingsStore::setValue(const QString& key, const QVariant& value)
{
    {
        std::lock_guard lock(m_mutex);
        const QVariant old = m_settings->value(key);
        // A value read back from the file is text, so text equal to the new value's text is
        // the same value.
        const bool same = old.isValid()
            && (old == value
                || (old.typeId() == QMetaType::QString && value.canConvert<QString>()
                    && old.toString() == value.toString()));
        if (same)
            return;
        keepUnreadableFile();
        m_settings->setValue(key, value);
    }
    scheduleSync();
    emit valueChanged(key, value);
}

void SettingsStore::remove(const QString& key)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_settings->contains(key))
            return;
        keepUnreadableFile();
        m_settings->remove(key);
    }
    scheduleSync();
    emit valueChanged(key, QVariant());
}

QMetaObject::Connection SettingsStore::observe(
    const QString& key, const QObject* context, std::function<void(const QVariant&)> onChange)
{
    return connect(this, &SettingsStore::valueChanged, context,
        [key, onChange = std::move(onChange)](const QString& changed, const QVariant& value) {
            if (changed == key)
                onChange(value);
        });
}

void SettingsStore::keepUnreadableFile()
{
    if (!m_keepBeforeWriting)
        return;
    m_keepBeforeWriting = false;
    {
        std::lock_guard lock(gUnreadableMutex);
        gUnreadable.erase(keyOf(m_file));
    }
    if (const auto kept = keepBeside(m_file))
        consoleLine("Settings file \"" + m_file.string() + "\" could not be read; kept it as \""
            + kept->string() + "\"");
    else
        qCWarning(lcDesktop) << "Could not keep the unreadable settings file"
                             << QString::fromStdString(m_file.string()) << "before writing it";
}

void SettingsStore::scheduleSync()
{
    // One write-back for a burst of changes, on the store's thread once its loop runs.
    if (m_syncPending.exchange(true))
        return;
    runOnThreadOf(this, [this] { sync(); });
}

void SettingsStore::sync()
{
    m_syncPending = false;
    std::lock_guard lock(m_mutex);
    m_settings->sync();
    // QSettings keeps the first error it met: the reading's, when the file did not read cleanly.
    if (m_settings->status() != m_readStatus)
        qCWarning(lcDesktop) << "Could not write settings to" << m_settings->fileName();
}

} // namespace qv::platform
