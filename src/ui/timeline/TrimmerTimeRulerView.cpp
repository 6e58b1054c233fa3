#include "ui/timeline/TrimmerTimeRulerView.h"

#include "ui/timeline/TimelineStyle.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::ui {
namespace {

constexpr std::array<double, 16> kSteps { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600,
    7200, 18000, 36000 };
// Ticks never outnumber this, whatever a window of a fraction of a second asks for.
constexpr long long kMostTicks = 100000;

// Saturating: no finite double overflows a tick count.
long long wholePart(double value)
{
    if (!(value > 0))
        return 0;
    return value >= 9e15 ? 9'000'000'000'000'000LL : static_cast<long long>(value);
}

} // namespace

TrimmerTimeRulerView::TrimmerTimeRulerView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("timelineRuler"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TrimmerTimeRulerView::setState(double duration, const TimelineViewport& viewport)
{
    if (duration == m_duration && viewport == m_viewport)
        return;
    m_duration = duration;
    m_viewport = viewport;
    update();
}

TrimmerTimeRulerView::Intervals TrimmerTimeRulerView::calculateIntervals(
    double visibleDuration, double availableWidth)
{
    const long long allowed = std::max(1LL, wholePart(availableWidth / 50));
    double major = kSteps.back();
    for (const double step : kSteps) {
        if (wholePart(visibleDuration / step) + 1 <= allowed) {
            major = step;
            break;
        }
    }
    double minor = 0;
    if (major >= 3600)
        minor = major / 4;
    else if (major >= 60)
        minor = major / 6;
    else if (major >= 10)
        minor = major / 5;
    else if (major >= 5)
        minor = 1;
    return { major, minor };
}

QString TrimmerTimeRulerView::formatTimeAdaptive(double seconds, double interval)
{
    const long long s = std::isfinite(seconds) && seconds > 0 ? wholePart(seconds) : 0;
    const long long hours = s / 3600, minutes = s % 3600 / 60, rest = s % 60;
    if (interval >= 3600)
        return QString::asprintf("%lld:%02lld:00", hours, minutes);
    if (interval >= 60) {
        if (hours < 1)
            return QString::asprintf("%lld:%02lld", minutes, rest);
        return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, rest);
    }
    if (hours > 0)
        return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, rest);
    if (minutes <= 0)
        return QString::asprintf("%llds", rest);
    return QString::asprintf("%lld:%02lld", minutes, rest);
}

TrimmerTimeRulerView::Ticks TrimmerTimeRulerView::ticks(
    double duration, const TimelineViewport& viewport, double width)
{
    Ticks out;
    const double visible = viewport.visibleDuration();
    if (!(duration > 0) || !(visible > 0) || !(width > 0))
        return out;
    const Intervals intervals = calculateIntervals(visible, width);
    if (intervals.minor > 0) {
        long long count = 0;
        for (double t = std::floor(viewport.visibleStart / intervals.minor) * intervals.minor;
             t <= viewport.visibleEnd && count < kMostTicks; t += intervals.minor, ++count) {
            if (std::fmod(t, intervals.major) < 0.001)
                continue;
            out.minorX.push_back(viewport.timeToX(t, width));
        }
    }
    const long long last = wholePart(visible / intervals.major);
    long long i = 0;
    for (double t = std::floor(viewport.visibleStart / intervals.major) * intervals.major;
         t <= viewport.visibleEnd && i < kMostTicks; t += intervals.major, ++i) {
        const double x = viewport.timeToX(t, width);
        out.majorX.push_back(x);
        double labelX = x + 4;
        if (i == 0)
            labelX = x;
        if (i == last || duration < t + intervals.major)
            labelX = x - 20;
        labelX = std::clamp(labelX, 0.0, std::max(0.0, width - 38));
        out.labels.push_back({ formatTimeAdaptive(t, intervals.major), QPointF(labelX, 4) });
    }
    return out;
}

void TrimmerTimeRulerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillRect(rect(), timelineStyle::controlBackground(palette(), 0.5));
    const double w = width(), h = height();
    const Ticks t = ticks(m_duration, m_viewport, w);
    const QColor ink = timelineStyle::secondary(palette());
    painter.setPen(QPen(timelineStyle::withOpacity(ink, 0.5), 1));
    for (const double x : t.minorX)
        painter.drawLine(QPointF(x, h - 4), QPointF(x, h));
    painter.setPen(QPen(ink, 1));
    for (const double x : t.majorX)
        painter.drawLine(QPointF(x, h - 8), QPointF(x, h));
    painter.setFont(timelineStyle::font(10));
    const QFontMetricsF metrics(painter.font());
    for (const Label& label : t.labels) {
        const double textWidth = metrics.horizontalAdvance(label.text);
        // The point is the text's centre; a centre of 4 would cut the text's top off on a
        // 28-point ruler, so the line box is centred on it but kept inside the ruler.
        QRectF box(label.center.x() - textWidth / 2, label.center.y() - metrics.height() / 2,
            textWidth, metrics.height());
        if (box.top() < 0)
            box.moveTop(0);
        painter.drawText(box, Qt::AlignCenter, label.text);
    }
}

} // namespace qv::ui
