#pragma once
// Warnings of the settings window.

#include <QLoggingCategory>

namespace qv::ui {

inline const QLoggingCategory& lcSettings()
{
    static const QLoggingCategory category("qv.ui.settings");
    return category;
}

} // namespace qv::ui
