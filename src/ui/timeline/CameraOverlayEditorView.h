#pragma once
// Places a camera picture as a rectangle over a video area: the camera movie (following another
// player) inside a rectangle kept as fractions of the area (origin top left), with a rounded
// outline and a soft shadow, and a round white handle on its bottom-right corner. A drag on the
// picture moves it within the area; a drag on the handle resizes it (each side 8 % to 60 % of
// the area, then within the area's right and bottom edges), the top-left corner fixed. Drags
// start at 1 point of movement and count from where they began; every change is reported.
// Thread: main.

#include <QRectF>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace qv::platform {
class Player;
}

namespace qv::ui {

class CameraPlayerLayerView;

class CameraOverlayEditorView : public QWidget {
public:
    static constexpr double kHandleSize = 14;

    CameraOverlayEditorView(const std::filesystem::path& cameraURL,
        std::shared_ptr<platform::Player> syncPlayer, QRectF rectNormalized,
        QWidget* parent = nullptr);

    QRectF rectNormalized() const { return m_rect; }
    // The owner's rectangle; reported edits come back through onRectChanged.
    void setRectNormalized(QRectF rect);
    std::function<void(QRectF)> onRectChanged;

    // The area counts as at least 10 by 10 points.
    QSizeF area() const;
    // The rectangle in points, and where the handle's centre stands.
    static QRectF toPixels(QRectF normalized, QSizeF area);
    QRectF pictureRect() const { return toPixels(m_rect, area()); }
    QPointF handleCenter() const { return pictureRect().bottomRight(); }
    bool isDragging() const { return m_dragStart.has_value() && m_moving; }
    bool isResizing() const { return m_resizeStart.has_value(); }
    CameraPlayerLayerView& picture() const { return *m_picture; }

    // The edits for a whole translation (points) since the drag began, from `start`.
    static QRectF moved(QRectF start, QPointF translation, QSizeF area);
    static QRectF resized(QRectF start, QPointF translation, QSizeF area);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Decoration;
    void layoutPicture();
    void write(QRectF rect);

    QRectF m_rect;
    CameraPlayerLayerView* m_picture;
    QWidget* m_decoration;
    QPointF m_pressAt;
    bool m_pressOnHandle = false;
    bool m_pressOnPicture = false;
    bool m_moving = false;
    std::optional<QRectF> m_dragStart;
    std::optional<QRectF> m_resizeStart;
};

} // namespace qv::ui
