#pragma once
// Everything a compositor worker needs to draw one output frame, decided by the planner in time
// order: the source pictures, the canvas, and where each layer goes at this frame's zoom. Every
// picture in it is immutable and shared (decoded frames, the canvas, shadow and cursor
// sprites), so a plan is handed to a worker and read there without locks. Rectangles are output
// pixels with the origin at the top left.

#include "editing/SpriteBuffer.h"
#include "export/CompositorKernels.h"
#include "model/CameraShape.h"
#include "platform/ffmpeg/YuvFrame.h"

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>

namespace qv {

// A source picture: a BGRA picture, or a decoded frame the worker converts as it draws it.
struct SourcePicture {
    QImage image;
    std::shared_ptr<const platform::YuvFrame> frame;

    SourcePicture() = default;
    SourcePicture(QImage picture)
        : image(std::move(picture))
    {
    }
    SourcePicture(std::shared_ptr<const platform::YuvFrame> decoded)
        : frame(std::move(decoded))
    {
    }

    bool isNull() const { return image.isNull() && !frame; }
    int width() const { return frame ? frame->width() : image.width(); }
    int height() const { return frame ? frame->height() : image.height(); }
    QRect rect() const { return QRect(0, 0, width(), height()); }
};

struct CompositorFramePlan {
    enum class Layout { canvasOnly, standard, verticalStack };

    std::int64_t index = 0;
    double time = 0; // seconds of the output
    QSize outputSize; // the render size, whole and even
    Layout layout = Layout::canvasOnly;
    std::shared_ptr<const QImage> canvas; // black when none

    SourcePicture screen; // shared with the decoder (read only)
    SourcePicture camera;

    // Standard layout: the screen drawn into `screenRect`, its corners rounded by
    // `screenRadius`, over its shadow scaled by `shadowScale` about the output's origin and
    // moved by `shadowOffset`.
    QRectF screenRect;
    double screenRadius = 0;
    std::shared_ptr<const CompositorKernels::Shadow> screenShadow;
    double shadowScale = 1;
    QPointF shadowOffset;

    struct Cursor {
        SpriteBuffer cursor, shadow; // either may be empty
        QPoint pixel; // where the sprites' (0, 0) lands
    };
    std::optional<Cursor> cursor;

    struct Camera {
        QRectF frame;
        QRectF source; // the part of the camera picture drawn into the frame
        double radius = 0;
        bool circle = false;
        std::shared_ptr<const CompositorKernels::Shadow> shadow; // placed in output pixels
    };
    std::optional<Camera> cameraOverlay;

    // Vertical stack: each pane shows `source` of its picture in `target`, cut to the pane's
    // rounded rectangle.
    struct Pane {
        QRectF pane, target, source;
    };
    Pane cameraPane, screenPane;
    double paneRadius = 0;
};

} // namespace qv
