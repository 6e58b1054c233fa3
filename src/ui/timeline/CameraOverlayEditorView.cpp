/*
 * Edits a camera rectangle held as fractions of the widget's area. A press records where it
 * landed, moves turn the whole translation since then into a new rectangle, and each result is
 * stored, laid out and reported to the owner. The picture and the decoration are child widgets
 * that ignore the mouse, so the editor receives the events itself; it paints the shadow beneath
 * them.
 */
#include "ui/timeline/CameraOverlayEditorView.h"

#include "ui/timeline/CameraPlayerLayerView.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qv::ui {
namespace {

// Applies the upper bound last, so it holds even when the bounds cross, where std::clamp is
// undefined: 0.1 between 0 and -0.2 gives -0.2.
double clampUpperWins(double value, double lower, double upper)
{
    return std::min(std::max(value, lower), upper);
}

} // namespace

// The outline and the handle, drawn over the picture; the pointer goes through to the editor.
class CameraOverlayEditorView::Decoration : public QWidget {
public:
    explicit Decoration(CameraOverlayEditorView& editor)
        : QWidget(&editor)
        , m_editor(editor)
    {
        // The decoration covers the whole editor and would otherwise take every press.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF picture = m_editor.pictureRect();
        const bool dragging = m_editor.isDragging();
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, dragging ? 0.9f : 0.6f), dragging ? 2 : 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(picture, 8, 8);
        const QPointF c = m_editor.handleCenter();
        const double r = kHandleSize / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.2f));
        // A faint dark disc 1.5 points wider than the white one leaves a rim that sets the handle
        // off from a light picture.
        painter.drawEllipse(c, r + 1.5, r + 1.5);
        painter.setBrush(Qt::white);
        painter.drawEllipse(c, r, r);
    }

private:
    CameraOverlayEditorView& m_editor;
};

CameraOverlayEditorView::CameraOverlayEditorView(const std::filesystem::path& cameraURL,
    std::shared_ptr<platform::Player> syncPlayer, QRectF rectNormalized, QWidget* parent)
    : QWidget(parent)
    , m_rect(rectNormalized)
    , m_picture(new CameraPlayerLayerView(cameraURL, std::move(syncPlayer), this))
    , m_decoration(new Decoration(*this))
{
    setObjectName(QStringLiteral("cameraOverlayEditor"));
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    layoutPicture();
}

QSizeF CameraOverlayEditorView::area() const
{
    // The floor keeps the divisions in moved and resized away from zero before the widget has a
    // size.
    return { std::max(10.0, double(width())), std::max(10.0, double(height())) };
}

QRectF CameraOverlayEditorView::toPixels(QRectF n, QSizeF area)
{
    return { n.x() * area.width(), n.y() * area.height(), n.width() * area.width(),
        n.height() * area.height() };
}

QRectF CameraOverlayEditorView::moved(QRectF s, QPointF translation, QSizeF area)
{
    // In an area 400 points wide, 50 points are 0.125. A rectangle at x 0.7 and 0.25 wide would go
    // to 0.825 and is held at 0.75, its right edge on the area's.
    const double dx = translation.x() / area.width(), dy = translation.y() / area.height();
    const double x = clampUpperWins(s.x() + dx, 0, 1 - s.width());
    const double y = clampUpperWins(s.y() + dy, 0, 1 - s.height());
    return { x, y, s.width(), s.height() };
}

QRectF CameraOverlayEditorView::resized(QRectF s, QPointF translation, QSizeF area)
{
    const double dx = translation.x() / area.width(), dy = translation.y() / area.height();
    double w = clampUpperWins(s.width() + dx, 0.08, 0.6);
    double h = clampUpperWins(s.height() + dy, 0.08, 0.6);
    // The area's edge is applied after the size limits and wins over the minimum: at x 0.95 the
    // width becomes 0.05, though 0.08 is the lower limit.
    w = std::min(w, 1 - s.x());
    h = std::min(h, 1 - s.y());
    return { s.x(), s.y(), w, h };
}

// Does not call onRectChanged, so the owner can call this from that handler without a loop.
void CameraOverlayEditorView::setRectNormalized(QRectF rect)
{
    m_rect = rect;
    layoutPicture();
}

void CameraOverlayEditorView::write(QRectF rect)
{
    m_rect = rect;
    layoutPicture();
    // Reported last, so a handler that reads the editor finds the new rectangle already in place.
    if (onRectChanged)
        onRectChanged(rect);
}

void CameraOverlayEditorView::layoutPicture()
{
    const QRectF picture = pictureRect();
    m_picture->setGeometry(picture.toRect());
    QPainterPath clip;
    // The mask is in the picture widget's own coordinates, hence the origin at zero. Its radius
    // matches the outline's, which is drawn along the cut edge.
    clip.addRoundedRect(QRectF(QPointF(0, 0), picture.size()), 8, 8);
    m_picture->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    // Spans the editor rather than the picture, because the handle reaches 7 points past the
    // picture's corner.
    m_decoration->setGeometry(rect());
    m_decoration->raise();
    m_decoration->update();
    update();
}

void CameraOverlayEditorView::resizeEvent(QResizeEvent*)
{
    layoutPicture();
}

void CameraOverlayEditorView::paintEvent(QPaintEvent*)
{
    // The picture's shadow: black at 0.3, soft, four points down.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF picture = pictureRect();
    // Four translucent layers, reaching from 8 down to 2 points past the shifted picture, add up
    // to a soft edge: alpha 0.06 in the outermost ring, about 0.22 where all overlap.
    for (int i = 4; i >= 1; --i) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.3f / 5));
        painter.drawRoundedRect(
            picture.translated(0, 4).adjusted(-i * 2, -i * 2, i * 2, i * 2), 8 + i * 2, 8 + i * 2);
    }
}

void CameraOverlayEditorView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressAt = event->position();
    // The handle lies above the picture.
    m_pressOnHandle = QLineF(m_pressAt, handleCenter()).length() <= kHandleSize / 2;
    m_pressOnPicture = !m_pressOnHandle && pictureRect().contains(m_pressAt);
}

void CameraOverlayEditorView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF translation = event->position() - m_pressAt;
    // The threshold counts only until a drag has begun; after that the pointer may return to its
    // starting point and the rectangle goes back with it.
    if (!m_dragStart && !m_resizeStart && QLineF(QPointF(), translation).length() < 1)
        return;
    if (m_pressOnHandle) {
        // The rectangle is captured once per drag and every move is computed from it, so clamping
        // does not add up: a pointer that overshot an edge has to come back before the rectangle
        // leaves it.
        if (!m_resizeStart)
            m_resizeStart = m_rect;
        write(resized(*m_resizeStart, translation, area()));
    } else if (m_pressOnPicture && !m_resizeStart) {
        if (!m_dragStart)
            m_dragStart = m_rect;
        // Set before the write, so that isDragging already answers true inside the change handler.
        m_moving = true;
        write(moved(*m_dragStart, translation, area()));
    }
}

void CameraOverlayEditorView::mouseReleaseEvent(QMouseEvent*)
{
    m_pressOnHandle = m_pressOnPicture = false;
    m_moving = false;
    m_dragStart.reset();
    m_resizeStart.reset();
    // No layout happens on release, so the outline needs this repaint to return to its thinner,
    // fainter look.
    m_decoration->update();
}

} // namespace qv::ui
