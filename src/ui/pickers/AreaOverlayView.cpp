#include "ui/pickers/AreaOverlayView.h"

#include "services/AreaSelectionStorage.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

AreaOverlayView::AreaOverlayView(QSize size, platform::Size initialSize, QWidget* parent)
    : QWidget(parent)
    , m_editor(
          platform::Size { static_cast<double>(size.width()), static_cast<double>(size.height()) },
          initialSize)
{
    setObjectName(QStringLiteral("areaOverlay"));
    resize(size);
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

QRectF AreaOverlayView::toWidget(const platform::Rect& r) const
{
    return QRectF(r.x, height() - r.maxY(), r.width, r.height);
}

platform::Point AreaOverlayView::fromWidget(QPointF p) const
{
    return { p.x(), height() - p.y() };
}

void AreaOverlayView::store()
{
    m_writing = true;
    AreaSelectionStorage::shared().setSelectedArea(m_editor.selection());
    m_writing = false;
}

void AreaOverlayView::followStorage()
{
    if (m_writing)
        return;
    const auto& area = AreaSelectionStorage::shared().selectedArea();
    if (!area)
        return;
    m_editor.setSelection(*area);
    // A rectangle beyond the display was limited: store what the overlay shows.
    if (m_editor.selection() != *area)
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
        m_editor.press(fromWidget(event->position()));
}

void AreaOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (m_editor.drag(fromWidget(event->position()))) {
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
