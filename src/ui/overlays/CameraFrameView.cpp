/*
 * Connects a preview layer to a widget through a shared CameraFrameSlot. The layer's listener
 * feeds the slot, the slot's callback asks for a repaint, and paintEvent draws whatever picture is
 * latest. resizeEvent tells the slot which size to produce, and until that size is set the slot
 * makes no pictures.
 */
#include "ui/overlays/CameraFrameView.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace qv::ui {

CameraFrameView::CameraFrameView(std::shared_ptr<CameraPreviewLayer> layer, QWidget* parent)
    : QWidget(parent)
    , m_layer(std::move(layer))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_slot->attach([this] { update(); });
    if (m_layer) {
        // The listener holds the slot weakly and never touches the view, so a frame that arrives
        // while the view is being destroyed finds either a live slot or none.
        std::weak_ptr<CameraFrameSlot> slot = m_slot;
        m_layer->setFrameListener([slot](const platform::SampleBufferRef& frame) {
            if (auto s = slot.lock())
                s->feed(frame);
        });
    }
}

CameraFrameView::~CameraFrameView()
{
    // The callback captures this view, so it has to be gone before the view is.
    m_slot->detach();
    if (m_layer)
        m_layer->setFrameListener(nullptr);
}

void CameraFrameView::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void CameraFrameView::setBorder(double width, QColor color)
{
    m_borderWidth = width;
    m_borderColor = color;
    update();
}

void CameraFrameView::setTurn(double degrees)
{
    if (degrees == m_turn)
        return;
    m_turn = degrees;
    update();
}

void CameraFrameView::resizeEvent(QResizeEvent*)
{
    // Sized in device pixels: a 200 x 100 view at ratio 2 asks for 400 x 200, which keeps the
    // picture sharp.
    m_slot->setTargetSize(size() * devicePixelRatioF());
}

void CameraFrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.setClipPath(shape);
    const QImage picture = m_slot->latest();
    if (!picture.isNull()) {
        painter.save();
        if (m_turn != 0) {
            // The transform's origin is moved to the centre and back, since rotate() turns about
            // the origin, which is otherwise the left edge.
            const QPointF centre = QRectF(rect()).center();
            QTransform turned;
            turned.translate(centre.x(), centre.y());
            turned.rotate(m_turn, Qt::YAxis);
            turned.translate(-centre.x(), -centre.y());
            painter.setTransform(turned, true);
        }
        if (m_layer && m_layer->isMirrored()) {
            // Together these map x to width - x: in a view 200 wide, 0 lands on 200.
            painter.translate(width(), 0);
            painter.scale(-1, 1);
        }
        painter.drawImage(QRectF(rect()), picture);
        painter.restore();
    }
    if (m_borderWidth > 0) {
        painter.setClipping(false);
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen straddles its path, so the path moves in by half the width. A border of 4 on
        // radius 10 is drawn 2 inside with radius 8, and its outer edge follows the clip shape.
        const double inset = m_borderWidth / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
            std::max(0.0, m_cornerRadius - inset), std::max(0.0, m_cornerRadius - inset));
    }
}

} // namespace qv::ui
