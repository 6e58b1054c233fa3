#pragma once
// The colours of the audio player's dark panel (sRGB): its translucent fill, the primary and
// secondary colours of symbols and texts on it, and the accent of the volume bars.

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
    return RecordingColors::standardGray(opacity);
}
inline QColor accent()
{
    return RecordingColors::selection();
}

} // namespace qv::ui::AudioPlayerColors
