#pragma once
// The logging category of the live overlays and the camera windows, for our own warnings (the
// system's console lines go to standard output instead). Enable it with
// QT_LOGGING_RULES="qv.ui.overlays.debug=true". Any thread.

#include <QLoggingCategory>

namespace qv::ui {

inline const QLoggingCategory& lcOverlays()
{
    static const QLoggingCategory category("qv.ui.overlays");
    return category;
}

} // namespace qv::ui
