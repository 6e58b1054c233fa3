#pragma once
// Pictures for the pickers' thumbnails: a captured BGRA frame as a QImage (copied, so nothing
// points into the capture layer's buffers), one grab of a display or a window, and the
// placeholder drawn from a symbol.
// Thread: any (QImage only); grab() blocks on the X server.

#include "platform/core/PixelBuffer.h"

#include <QImage>
#include <QString>

#include <optional>

namespace qv::platform {
class ContentFilter;
struct StreamConfiguration;
} // namespace qv::platform

namespace qv::ui {

class ThumbnailImage {
public:
    static QImage fromPixels(const platform::PixelBuffer& pixels);
    // One picture of what `filter` shows; none when the grab gives no picture. Throws what
    // ScreenGrabber throws (CaptureStreamError).
    static std::optional<QImage> grab(
        const platform::ContentFilter& filter, const platform::StreamConfiguration& configuration);
    // The symbol on a clear 160 by 90 picture; blank when the set has no such symbol.
    static QImage placeholder(const QString& symbol);
};

} // namespace qv::ui
