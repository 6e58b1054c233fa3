/*
 * Paints the cut segments as coloured blocks along a rounded track, in proportion to their times.
 * It keeps no copy of the model's data: the signals connected in the constructor only request a
 * repaint, and paintEvent reads segments, selection and duration afresh, asking segmentLook for
 * each block's colour and outline.
 */
#include "ui/timeline/CutModeSegmentBar.h"

#include "editing/VideoTrimmerViewModel.h"
#include "ui/timeline/TimelineStyle.h"
#include "ui/trimmer/TrimmerTime.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <cmath>

namespace qv::ui {

using namespace timelineStyle;

CutModeSegmentBar::CutModeSegmentBar(VideoTrimmerViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("cutModeSegmentBar"));
    setFixedHeight(38);
    const auto again = qOverload<>(&QWidget::update);
    connect(&m_model, &VideoTrimmerViewModel::segmentsChanged, this, again);
    connect(&m_model, &VideoTrimmerViewModel::selectedSegmentIdChanged, this, again);
    connect(&m_model.playerView(), &platform::PlayerView::playerChanged, this, again);
    connect(&m_model, &VideoTrimmerViewModel::isLoadingChanged, this, again);
}

// Deletion decides the fill before selection does, so a marked segment stays faint red when
// selected and gains only the outline. Unmarked blocks are blue at 0.4, or at 0.2 while another
// segment is selected.
CutModeSegmentBar::Look CutModeSegmentBar::segmentLook(const VideoSegment& segment) const
{
    const auto& selected = m_model.selectedSegmentId();
    const bool isSelected = selected == segment.id();
    if (segment.isMarkedForDeletion)
        return { withOpacity(red(), 0.3 * 0.3), isSelected };
    if (isSelected)
        return { green(), true };
    if (selected)
        return { withOpacity(blue(), 0.5 * 0.4), false };
    return { withOpacity(blue(), 0.5 * 0.8), false };
}

void CutModeSegmentBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The platform's horizontal padding, and 8 points below.
    const int pad = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    const QRectF bar(pad, 0, std::max(0, width() - 2 * pad), 30);
    QPainterPath clip;
    clip.addRoundedRect(bar, 4, 4);
    painter.setClipPath(clip);
    painter.fillRect(bar, QColor::fromRgbF(0, 0, 0, 0.2f));
    const double total = trimmerTime::totalDuration(m_model);
    // Keeps the divisions below defined; the dark track is already painted by then.
    if (!std::isfinite(total) || total <= 0)
        return;
    const auto& segments = m_model.segments();
    const double w = bar.width();
    for (const VideoSegment& segment : segments) {
        // In a 60 second movie on a bar 600 wide, a segment from 15 to 30 seconds starts 150 from
        // the bar's left and is 150 wide.
        const QRectF block(bar.left() + segment.startTimeInSeconds() / total * w, bar.top(),
            segment.durationInSeconds() / total * w, bar.height());
        const Look look = segmentLook(segment);
        painter.fillRect(block, look.fill);
        if (look.outlined) {
            painter.setPen(QPen(green(), 2));
            painter.setBrush(Qt::NoBrush);
            // The pen is 2 wide and centred on the rectangle's edge, so moving in by 1 keeps the
            // stroke inside the block.
            painter.drawRect(block.adjusted(1, 1, -1, -1));
        }
    }
    // Markers come after all the blocks so that no fill covers them. The last segment's end is no
    // cut and gets none.
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        const double x = bar.left() + segments[i].endTimeInSeconds() / total * w;
        painter.fillRect(QRectF(x, bar.top(), 2, bar.height()), Qt::white);
    }
}

} // namespace qv::ui
