#pragma once
// The canvas of an export frame, made once per export (and by the trimmer's preview at its own
// size): a linear gradient whose axis is as long as the diagonal, in the direction the angle
// gives on screen (0 runs from the bottom, first colour, to the top; 90 from left to right), a
// solid colour, or opaque black (also for "image" backgrounds and for settings that lack their
// data). Opaque RGB32 of the render size cut to whole pixels.
//
// Thread: any; the cache belongs to one consumer (the export's planner).

#include "model/BackgroundSettings.h"
#include "model/GradientSettings.h"
#include "platform/core/Geometry.h"

#include <QImage>

#include <memory>
#include <optional>

namespace qv {

class BackgroundImage {
public:
    static QImage create(const BackgroundSettings& settings, platform::Size renderSize);
    static QImage createGradient(const GradientSettings& gradient, platform::Size size);
    static QImage black(platform::Size size);

    // The canvas for these settings, reused while the size, the type and (for a gradient) the
    // angle and the number of colours stay the same.
    std::shared_ptr<const QImage> canvas(
        const BackgroundSettings& settings, platform::Size renderSize);

private:
    std::shared_ptr<const QImage> m_image;
    platform::Size m_size;
    std::optional<BackgroundSettings> m_settings;
};

} // namespace qv
