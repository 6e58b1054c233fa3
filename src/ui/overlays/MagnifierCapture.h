#pragma once
// The picture under the magnifier: the 134 x 116 points around the pointer as the screen shows
// them without any window of this application, composed by the screen grabber (the windows
// beneath ours read from their own pixmaps). Only that area is read, never the whole desktop.
// Where the area runs off the screen, the missing part stays transparent.
// Thread: main (the grabber is made on first use and kept).

#include "platform/core/Geometry.h"

#include <QImage>
#include <QRect>

#include <memory>
#include <optional>

namespace qv::platform {
class ScreenGrabber;
}

namespace qv::ui {

class MagnifierCapture {
public:
    static constexpr int kWidth = 134;
    static constexpr int kHeight = 116;

    MagnifierCapture();
    ~MagnifierCapture();

    // The area centred on `pointer` (global points, origin at the primary display's bottom
    // left); none when the screen cannot be read.
    std::optional<QImage> areaAround(platform::Point pointer);

    // The area in the server's top-left coordinates, before clipping to the screen.
    static QRect area(platform::Point pointer, const QRect& primary);

private:
    std::unique_ptr<platform::ScreenGrabber> m_grabber;
    QRect m_screen;
};

} // namespace qv::ui
