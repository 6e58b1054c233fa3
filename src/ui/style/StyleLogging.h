#pragma once
// Warnings of the windows' shared style and behaviour.

#include <QLoggingCategory>

namespace qv::ui {

inline const QLoggingCategory& lcStyle()
{
    static const QLoggingCategory category("qv.ui.style");
    return category;
}

} // namespace qv::ui
