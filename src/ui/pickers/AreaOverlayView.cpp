/*
 * Keeps one rectangle in step in three places: the editor's points, the storage's pixels and the
 * painted picture. A left press or move goes through pointerAt() to the editor; a move that
 * changes the selection runs store(), which writes whole pixels and feeds the rounded rectangle
 * back to the editor. Changes made elsewhere arrive through followStorage(), and m_writing keeps
 * the two paths from calling each other in a circle.
 */
#include "ui/pickers/AreaOverlayView.h"

#include "platform/x11/PointerPosition.h"
#include "services/AreaSelectionStorage.h"
#include "ui/style/DevicePixels.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

// m_editor takes its bounds from m_frame, so m_frame must stay declared before it in the class.
// store() replaces whatever area was stored before with the centred first selection.
AreaOverlayView::AreaOverlayView(QRect pixelFrame, platform::Size initialSize, QWidget* parent)
    : QWidget(parent)
    , m_pixelFrame(pixelFrame)
    , m_frame(DevicePixels::toLogical(QRectF(pixelFrame)))
    , m_editor(platform::Size { m_frame.width(), m_frame.height() }, initialSize)
{
    setObjectName(QStringLiteral("areaOverlay"));
    resize(m_frame.toAlignedRect().size());
    setMouseTracking(false);
    store();
    connect(&AreaSelectionStorage::shared(), &AreaSelectionStorage::selectedAreaChanged, this,
        &AreaOverlayView::followStorage);
}

void AreaOverlayView::setBackdrop(const QImage& backdrop)
{
    m_backdrop = backdrop;
    update();
}

// Only y needs turning: on a display 900 points high, a rectangle at y 100 and 200 high has its
// top edge at 300, which is 600 below the widget's top.
QRectF AreaOverlayView::toWidget(const platform::Rect& r) const
{
    return QRectF(r.x, m_editor.bounds().height - r.maxY(), r.width, r.height);
}

platform::Point AreaOverlayView::fromWidget(QPointF p) const
{
    return { p.x(), m_editor.bounds().height - p.y() };
}

platform::Point AreaOverlayView::pointerAt(const QMouseEvent& event) const
{
    // The toolkit hands the pointer over in whole points, which on a scaled desktop lose the
    // pixel it lies on: the server's own place of it is taken while it agrees with the event's
    // (the pointer has not gone on since).
    QPointF global = event.globalPosition();
    if (const auto pixel = platform::pointerPosition()) {
        const QPointF exact = DevicePixels::toLogical(QPointF(pixel->x, pixel->y));
        // An event at (100, 50) accepts a server position of (100.5, 50.25), 0.75 away, but not
        // (102, 50). Without a server position the event's own is used.
        if ((exact - global).manhattanLength() <= 1)
            global = exact;
    }
    return fromWidget(global - mapToGlobal(QPointF(0, 0)));
}

// Converts in global coordinates, then takes off the display's corner and turns y. On a display
// 1080 pixels high, a local top of 200 and a height of 300 give a bottom-left y of 580.
platform::Rect AreaOverlayView::pixelsOf(const platform::Rect& points) const
{
    const QRect global = DevicePixels::toPixels(toWidget(points).translated(m_frame.topLeft()));
    const QRect local = global.translated(-m_pixelFrame.topLeft());
    return platform::Rect(local.x(), m_pixelFrame.height() - local.y() - local.height(),
        local.width(), local.height());
}

platform::Rect AreaOverlayView::pointsOf(const platform::Rect& pixels) const
{
    const QRectF global(m_pixelFrame.x() + pixels.x,
        m_pixelFrame.y() + m_pixelFrame.height() - pixels.maxY(), pixels.width, pixels.height);
    // QRectF::bottom() is y plus height, the true lower edge; QRect::bottom() would be one less.
    const QRectF widget = DevicePixels::toLogical(global).translated(-m_frame.topLeft());
    return platform::Rect(
        widget.x(), m_editor.bounds().height - widget.bottom(), widget.width(), widget.height());
}

void AreaOverlayView::store()
{
    const platform::Rect pixels = pixelsOf(m_editor.selection());
    // The storage's signal can run followStorage() before setSelectedArea() returns; the flag
    // makes that call do nothing.
    m_writing = true;
    AreaSelectionStorage::shared().setSelectedArea(pixels);
    m_writing = false;
    // Drawn on the whole pixels the recording takes, not between them.
    m_editor.setSelection(pointsOf(pixels));
}

void AreaOverlayView::followStorage()
{
    if (m_writing)
        return;
    const auto& area = AreaSelectionStorage::shared().selectedArea();
    if (!area)
        return;
    m_editor.setSelection(pointsOf(*area));
    // A rectangle beyond the display, or between pixels, was limited: store what is shown.
    if (pixelsOf(m_editor.selection()) != *area)
        store();
    update();
}

void AreaOverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_backdrop.isNull())
        painter.drawImage(QRectF(rect()), m_backdrop);

    const QRectF selection = toWidget(m_editor.selection());
    // The selection is covered by both rectangles, so the even-odd rule leaves it out of the fill.
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    dim.addRect(selection);
    painter.fillPath(dim, QColor::fromRgbF(0, 0, 0, 0.5f));

    QPen outline(Qt::white, 4);
    outline.setDashPattern({ 1.0, 1.0 }); // in pen widths: 4 on, 4 off
    outline.setCapStyle(Qt::FlatCap); // square caps would fill the gaps
    painter.setPen(outline);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.01f));
    painter.drawRect(selection);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 204, 0));
    for (ResizeHandle handle : kAllResizeHandles) {
        // The list also holds ResizeHandle::none, which has no control point and is skipped here.
        auto corner = AreaSelectionEditor::controlPoint(handle, m_editor.selection());
        if (!corner)
            continue;
        const double side = AreaSelectionEditor::kControlPointSize;
        painter.drawEllipse(toWidget(platform::Rect(corner->x, corner->y, side, side)));
    }
}

void AreaOverlayView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_editor.press(pointerAt(*event));
}

void AreaOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // A step that leaves the selection as it was writes nothing to the storage and repaints
    // nothing.
    if (m_editor.drag(pointerAt(*event))) {
        store();
        update();
    }
}

void AreaOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_editor.release();
}

void AreaOverlayView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && onEscape) {
        onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qv::ui
