#pragma once
// Pictures for the pickers' thumbnails: a captured BGRA frame as a QImage (copied, so nothing
// points into the capture layer's buffers), and the placeholder drawn from a symbol.
// Thread: any (QImage only).

#include "platform/core/PixelBuffer.h"

#include <QImage>
#include <QString>

namespace qv::ui {

class ThumbnailImage {
public:
    static QImage fromPixels(const platform::PixelBuffer& pixels);
    // The symbol on a clear 160 by 90 picture; blank when the set has no such symbol.
    static QImage placeholder(const QString& symbol);
};

} // namespace qv::ui
