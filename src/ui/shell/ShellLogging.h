#pragma once
// Warnings of the application shell and its main window.

#include <QLoggingCategory>

namespace qv::ui {

inline const QLoggingCategory& lcShell()
{
    static const QLoggingCategory category("qv.ui.shell");
    return category;
}

} // namespace qv::ui
