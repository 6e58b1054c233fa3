#pragma once
// The camera picture over the standard preview, as the edited export draws it: the camera
// player's picture filling its shape (squircle, circle, rounded or plain rectangle) over the
// export's soft shadow, placed by a normalised centre (origin top left) and sized by the width
// fraction of the canvas and the shrink scale, on the export's rules (CompositorGeometry): the
// full-size box stays around the centre, the shrunk picture keeps to the box's nearer edges, and
// the picture stays inside the canvas. The preview paints it above the recorded cursor, as the
// export does, and offers it the pointer first.
//
// A press on the picture outlines it at once (white at 0.9, 2.5 wide) until the release; a move
// beyond the desktop's drag distance then drags it (kept inside the preview, the owner's new
// values waiting), and the release reports, once, the centre of the full-size box whose picture
// lies where it was dropped, so the next paint keeps it there. A click changes nothing. The
// preview hands it the left button only.
// Thread: main.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "export/CompositorKernels.h"
#include "model/CameraShape.h"
#include "platform/core/Geometry.h"
#endif

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>

class QPainter;

namespace qv::platform {
class Player;
}

namespace qv::ui {

class CameraPiPOverlay : public QObject {
    Q_OBJECT
public:
    struct Input {
        platform::Point centerNormalized { 0.85, 0.18 };
        double widthFraction = 0.22;
        double overlayScale = 1.0;
        CameraShape shape = CameraShape::squircle;
        // The camera movie's size: a rectangle takes its shape (square without one).
        platform::Size naturalSize;
        // The shadow: opacity, and blur in pixels of a 1080-pixel-high output.
        double shadowOpacity = 0.4;
        double shadowRadius = 12;
    };

    CameraPiPOverlay(std::shared_ptr<platform::Player> cameraPlayer, QObject* parent = nullptr);

    // The owner's values; while a drag runs they wait for its end.
    void setInput(const Input& input) { m_input = input; }
    const Input& input() const { return m_input; }

    // The picture's rectangle in a container of `container` points (top-left origin); empty
    // for an empty container.
    static QRectF pictureRect(QSizeF container, const Input& input);
    // Its corner radius for the shape.
    static double cornerRadius(QSizeF picture, CameraShape shape);
    // The centre whose picture (at `input`'s size, scale and shape) lies at `picture`'s place,
    // within 0…1 on both axes.
    static platform::Point centerFor(QRectF picture, QSizeF container, const Input& input);

    // Where the picture is drawn now (dragged, or by the input).
    QRectF currentRect(QSizeF container) const;
    bool isDragging() const { return m_drag.has_value() && m_drag->moved; }
    // From a press on the picture to its release: the outline is highlighted.
    bool isPressed() const { return m_drag.has_value(); }

    // Draws into a painter that draws in pixels, `pixelsPerPoint` of them to a container point.
    void paint(QPainter& painter, QSizeF container, double pixelsPerPoint = 1);
    // The pointer over the preview, in container points: true when the picture takes it.
    bool mousePress(QPointF at, QSizeF container);
    bool mouseMove(QPointF at, QSizeF container);
    bool mouseRelease(QPointF at, QSizeF container);

signals:
    // A drag ended with the picture centred here (normalised, origin top left).
    void centerChanged(platform::Point center);

private:
    struct Drag {
        QPointF pressAt;
        QRectF startRect; // the picture at the press
        QRectF rect; // where the pointer has moved it
        Input input; // the owner's values at the press
        bool moved = false;
    };

    std::shared_ptr<platform::Player> m_camera;
    Input m_input;
    std::optional<Drag> m_drag;
    // The shadow of the last picture drawn, and what it was made for.
    CompositorKernels::Shadow m_shadow;
    QRectF m_shadowFor;
    double m_shadowRadius = -1, m_shadowOpacity = -1, m_shadowBlur = -1;
};

} // namespace qv::ui
