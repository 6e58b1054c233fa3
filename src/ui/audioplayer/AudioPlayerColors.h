#pragma once
// The colours of the audio player's dark panel (sRGB): its translucent fill, the primary and
// secondary colours of symbols and texts on it, and the accent of the volume bars. Fixed, not
// the desktop's palette: the panel is dark under a light theme too, where a light palette's
// colours would vanish on it.

#include "ui/style/RecordingColors.h"

#include <QColor>

namespace qv::ui::AudioPlayerColors {

inline QColor fill()
{
    return RecordingColors::panel();
}
inline QColor primary(float opacity = 1.0f)
{
    return RecordingColors::grey(0.95f, opacity);
}
inline QColor secondary(float opacity = 1.0f)
{
    return QColor::fromRgbF(0.56f, 0.56f, 0.58f, opacity);
}
inline QColor accent()
{
    return QColor::fromRgbF(0.0f, 0.48f, 1.0f);
}

} // namespace qv::ui::AudioPlayerColors
