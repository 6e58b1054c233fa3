#pragma once
// The recording panel's, menu-bar item's and preview windows' logging category, for their own
// warnings (the system's console lines go to standard output instead). Any thread.

#include <QLoggingCategory>

namespace qv::ui {

inline const QLoggingCategory& lcPanel()
{
    static const QLoggingCategory category("qv.ui.panel");
    return category;
}

} // namespace qv::ui
