#pragma once
// The camera picture over the standard preview: the camera player's picture in its shape, placed
// by a normalised centre (origin top left), sized by the width fraction and the shrink scale.
// The preview paints it between the video and the recorded cursor and offers it the pointer
// first; a drag that moves it reports the new centre through centerChanged().
//
// This is the window's slot for the draggable picture: it draws the picture where the settings
// put it and takes no pointer events yet.
// Thread: main.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "model/CameraShape.h"
#include "platform/core/Geometry.h"
#endif

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>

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
    };

    CameraPiPOverlay(std::shared_ptr<platform::Player> cameraPlayer, QObject* parent = nullptr);

    void setInput(const Input& input) { m_input = input; }
    const Input& input() const { return m_input; }

    // The picture's rectangle in a container of `container` points (top-left origin); empty
    // for an empty container.
    static QRectF pictureRect(QSizeF container, const Input& input);
    // Its corner radius for the shape.
    static double cornerRadius(QSizeF picture, CameraShape shape);

    void paint(QPainter& painter, QSizeF container);
    // The pointer over the preview, in container points: true when the picture takes it.
    bool mousePress(QPointF at, QSizeF container);
    bool mouseMove(QPointF at, QSizeF container);
    bool mouseRelease(QPointF at, QSizeF container);

signals:
    // A drag ended with the picture centred here (normalised, origin top left).
    void centerChanged(platform::Point center);

private:
    std::shared_ptr<platform::Player> m_camera;
    Input m_input;
};

} // namespace qv::ui
