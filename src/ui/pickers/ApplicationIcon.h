#pragma once
// An application's icon from its desktop entry (the "Icon" key of <id>.desktop in the XDG
// data folders: a file path or a theme icon name). Looked up anew on every call.
// Thread: main (QIcon, QPixmap).

#include <QPixmap>

#include <string>

namespace qv::ui {

class ApplicationIcon {
public:
    // A null pixmap when there is no desktop entry or it names no icon that can be found.
    static QPixmap forBundleIdentifier(const std::string& bundleIdentifier, int side);
};

} // namespace qv::ui
