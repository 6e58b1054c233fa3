/*
 * Draws the playing position as a row of times above a bar, and lets a drag choose a new one.
 * During a drag the shown place is kept apart in m_temporaryPercentage, so progress that arrives
 * meanwhile does not move the handle; the release makes it the value and emits it once. Painting
 * and hit testing share barRect() and shownFraction(), so a press is judged against the bar as
 * drawn.
 */
#include "ui/audioplayer/PlayerSlider.h"

#include "ui/audioplayer/AudioPlayerColors.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace qv::ui {

namespace {

constexpr double kPositionTrackHeight = 4;
constexpr double kSpacing = 2;
constexpr double kHandleWidth = 4;
constexpr double kGapWidth = 6;
constexpr double kGapHeight = 10;

} // namespace

PlayerSlider::PlayerSlider(QWidget* parent)
    : BarSlider(parent)
{
    setFixedHeight(kHeight);
    setObjectName(QStringLiteral("positionSlider"));
    setAccessibleName(QStringLiteral("Position"));
}

void PlayerSlider::setPercentage(double percentage)
{
    if (percentage == m_percentage)
        return;
    m_percentage = percentage;
    update();
}

void PlayerSlider::setAudioLength(double seconds)
{
    if (seconds == m_audioLength)
        return;
    m_audioLength = seconds;
    update();
}

double PlayerSlider::shownFraction() const
{
    const double shown = isDragging() ? m_temporaryPercentage : m_percentage;
    // No number, as from a division by a zero length, counts as the end of the bar; a value above
    // 1 stops there too.
    return std::isnan(shown) ? 1.0 : std::min(1.0, shown);
}

QRect PlayerSlider::barRect() const
{
    const int textHeight = fontMetrics().height();
    const int content = textHeight + int(kSpacing) + kBarHeight;
    // Times and bar are centred as one block. If the font makes them taller than the widget, the
    // block starts at the top edge instead of above it.
    const int top = std::max(0, (height() - content) / 2) + textHeight + int(kSpacing);
    return QRect(0, top, width(), kBarHeight);
}

QString PlayerSlider::formatTime(double seconds)
{
    // The whole seconds must fit 64 bits; what does not (and no number) has no time to show.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18)
        return QStringLiteral("--:--:--");
    // The cast drops the fraction: 3725.9 becomes 3725, shown as "01:02:05". Hours are not wrapped
    // into days, they just take more digits.
    const auto n = static_cast<std::int64_t>(seconds);
    const std::int64_t hours = n / 3600;
    const std::int64_t minutes = (n % 3600) / 60;
    const std::int64_t rest = n % 60;
    char text[64];
    std::snprintf(
        text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, hours, minutes, rest);
    return QString::fromLatin1(text);
}

bool PlayerSlider::hitsDrawnPart(QPointF point) const
{
    const QRectF bar = barRect();
    const double w = bar.width();
    const double f = shownFraction();
    const QRectF track(
        bar.left(), bar.center().y() - kPositionTrackHeight / 2, w, kPositionTrackHeight);
    const QRectF handle(bar.left() + w * f - kHandleWidth / 2, bar.top(), kHandleWidth, kBarHeight);
    return track.contains(point) || handle.contains(point);
}

void PlayerSlider::dragChanged(double x)
{
    const double r = x / barRect().width();
    // A bar of width 368 gives 0.25 at x = 92, and a pointer beyond either end gives 0 or 1. Zero
    // divided by a zero width is no number, which clamp would let through, hence the separate
    // test.
    m_temporaryPercentage = std::isnan(r) ? 0.0 : std::clamp(r, 0.0, 1.0);
}

void PlayerSlider::dragEnded(double)
{
    // The fraction the last change stored; the release's own place does not count.
    m_percentage = m_temporaryPercentage;
    emit percentageEdited(m_percentage);
}

void PlayerSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The time is taken from the unlimited value, so one that is no number shows dashes while the
    // bar is still drawn.
    const double shown = isDragging() ? m_temporaryPercentage : m_percentage;
    const double f = shownFraction();

    // The time row above the bar.
    const QRect bar = barRect();
    const QRect textRow(
        0, bar.top() - int(kSpacing) - fontMetrics().height(), width(), fontMetrics().height());
    painter.setPen(AudioPlayerColors::secondary());
    painter.drawText(textRow, Qt::AlignLeft | Qt::AlignVCenter, formatTime(shown * m_audioLength));
    painter.drawText(textRow, Qt::AlignRight | Qt::AlignVCenter, formatTime(m_audioLength));

    // The bar is drawn apart so the gap around the handle clears only the bar.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels and then given the ratio, so drawing stays in the widget's units and
    // is sharp: at ratio 2 a bar 368 wide gets 736 pixels.
    QImage layer(bar.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The block ends this painter before the layer is drawn below.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = bar.width();
        const double middle = kBarHeight / 2.0;
        fillCapsule(p, QRectF(0, middle - kPositionTrackHeight / 2, w, kPositionTrackHeight),
            AudioPlayerColors::secondary(0.5f));
        fillCapsule(p, QRectF(0, middle - kPositionTrackHeight / 2, w * f, kPositionTrackHeight),
            AudioPlayerColors::secondary());
        const bool active = isHovering() || isDragging();
        if (active) {
            // Erases what is already in the layer; only the opacity of the black counts, not its
            // colour. It has to come after both tracks and before the handle, which, 4 wide in a
            // gap of 6, keeps 1 clear on each side.
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            p.fillRect(
                QRectF(w * f - kGapWidth / 2, middle - kGapHeight / 2, kGapWidth, kGapHeight),
                Qt::black);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        p.setOpacity(active ? 1.0 : kHiddenOpacity);
        fillCapsule(p, QRectF(w * f - kHandleWidth / 2, 0, kHandleWidth, kBarHeight),
            AudioPlayerColors::primary());
    }
    painter.drawImage(bar.topLeft(), layer);
}

} // namespace qv::ui
