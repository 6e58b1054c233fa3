/*
 * Repaints whenever the view reports a new frame or another gravity, and reads both from the view
 * at paint time, so the widget keeps no copy of either. The scaling and centring are in the static
 * paintFrame(), which needs only a painter and a rectangle.
 */
#include "ui/style/PlayerVideoWidget.h"

#include "platform/playback/PlayerView.h"
#include "platform/playback/VideoFrame.h"

#include <QPainter>

namespace qv::ui {

PlayerVideoWidget::PlayerVideoWidget(platform::PlayerView& view, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
{
    // Qt then clears nothing beneath the widget, so paintEvent() must cover all of it: its black
    // fill does that, also when there is no frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_view, &platform::PlayerView::frameChanged, this, qOverload<>(&QWidget::update));
    connect(
        &m_view, &platform::PlayerView::videoGravityChanged, this, qOverload<>(&QWidget::update));
}

void PlayerVideoWidget::paintFrame(QPainter& painter, const QRectF& rect,
    const std::shared_ptr<const platform::VideoFrame>& frame, bool fill)
{
    if (!frame || frame->width() <= 0 || frame->height() <= 0 || rect.isEmpty())
        return;
    const QSizeF picture(frame->width(), frame->height());
    // A 1920x1080 frame in an 800x800 rectangle becomes 800x450 when fitted, and about 1422x800
    // when it fills.
    const QSizeF drawn
        = picture.scaled(rect.size(), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(rect.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    painter.save();
    // A filling picture reaches past the rectangle, by about 311 on each side in that case;
    // intersecting keeps a clip the caller has already set.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame->image());
    painter.restore();
}

void PlayerVideoWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const bool fill = m_view.videoGravity() == platform::PlayerView::VideoGravity::resizeAspectFill;
    paintFrame(painter, rect(), m_view.latestFrame(), fill);
}

} // namespace qv::ui
