#pragma once
// The colours the recording windows share (sRGB): the dark panel and the record colour.

#include <QColor>

namespace qv::ui::RecordingColors {

inline QColor panel()
{
    return QColor::fromRgbF(0.18f, 0.18f, 0.18f, 0.92f);
}
inline QColor record(float opacity = 1.0f)
{
    return QColor::fromRgbF(0.9f, 0.2f, 0.35f, opacity);
}
inline QColor grey(float white, float opacity)
{
    return QColor::fromRgbF(white, white, white, opacity);
}

} // namespace qv::ui::RecordingColors
