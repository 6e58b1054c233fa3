/*
 * Finds an application's desktop entry by its id, reads the icon key from it and renders that icon
 * at the wanted size. The folders are tried in order, the user's own first, and the first entry
 * that exists decides the result.
 */
#include "ui/pickers/ApplicationIcon.h"

#include "platform/desktop/XdgPaths.h"

#include <QFile>
#include <QIcon>
#include <QStringList>
#include <QTextStream>

#include <cstdlib>

namespace qv::ui {
namespace {

QStringList dataFolders()
{
    QStringList folders { QString::fromStdString(platform::XdgPaths::dataHome().string()) };
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An empty variable counts as unset and gives the two default folders.
    const QString list = dirs && *dirs ? QString::fromLocal8Bit(dirs)
                                       : QStringLiteral("/usr/local/share:/usr/share");
    folders += list.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return folders;
}

// Returns the first "Icon=" value inside the [Desktop Entry] group, so icons of other groups, such
// as actions, are passed over. A file that cannot be opened gives an empty key.
QString iconKeyOf(const QString& desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Icon=")))
            return line.mid(5).trimmed();
    }
    return {};
}

} // namespace

QPixmap ApplicationIcon::forBundleIdentifier(const std::string& bundleIdentifier, int side)
{
    // A slash would make the id a path that leads out of the applications folders.
    if (bundleIdentifier.empty() || bundleIdentifier.find('/') != std::string::npos)
        return {};
    const QString id = QString::fromStdString(bundleIdentifier);
    for (const QString& folder : dataFolders()) {
        const QString entry
            = folder + QStringLiteral("/applications/") + id + QStringLiteral(".desktop");
        if (!QFile::exists(entry))
            continue;
        const QString key = iconKeyOf(entry);
        // No later folder is tried: an entry without an icon hides one of the same id further
        // down.
        if (key.isEmpty())
            return {};
        const QIcon icon = key.startsWith(QLatin1Char('/')) ? QIcon(key) : QIcon::fromTheme(key);
        return icon.isNull() ? QPixmap() : icon.pixmap(side, side);
    }
    return {};
}

} // namespace qv::ui
