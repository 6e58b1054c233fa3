/*
 * Draws a time scale for the visible window and works out its layout in static functions that hold
 * no state. setState stores the duration and viewport and asks for a repaint. Each paint then runs
 * the whole chain: ticks picks its spacing through calculateIntervals, turns times into x
 * positions and words the labels with formatTimeAdaptive, and placeLabels decides which labels fit
 * and where. Nothing computed is kept between paints, so a change of width needs no extra
 * handling.
 */
#include "ui/timeline/TrimmerTimeRulerView.h"

#include "ui/timeline/TimelineStyle.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>

namespace qv::ui {
namespace {

// Must stay ascending: calculateIntervals takes the first step that fits and falls back to the
// last. All are whole seconds and divide into whole-second minor steps, so adding them up in ticks
// stays exact.
constexpr std::array<double, 16> kSteps { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600,
    7200, 18000, 36000 };
// Ticks never outnumber this, whatever a window of a fraction of a second asks for.
constexpr long long kMostTicks = 100000;

// Saturating: no finite double overflows a tick count.
long long wholePart(double value)
{
    // Written as a negated test so that NaN also gives 0.
    if (!(value > 0))
        return 0;
    // Casting a double outside the range of long long is undefined, so the value is capped first.
    // The cap leaves room for the + 1 in calculateIntervals.
    return value >= 9e15 ? 9'000'000'000'000'000LL : static_cast<long long>(value);
}

} // namespace

TrimmerTimeRulerView::TrimmerTimeRulerView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("timelineRuler"));
    // Qt no longer clears the background, so paintEvent has to cover the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The timeline calls this at every evaluation, so equal values return early and cost no repaint.
void TrimmerTimeRulerView::setState(double duration, const TimelineViewport& viewport)
{
    if (duration == m_duration && viewport == m_viewport)
        return;
    m_duration = duration;
    m_viewport = viewport;
    update();
}

// Picks the finest step whose tick count fits at 50 points a label. For 60 s on 600 points 12 are
// allowed: step 5 needs 13, step 10 needs 7, so major is 10 and minor 2. If even the longest step
// is too dense it is used all the same.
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
    // Steps of 1 and 2 s keep 0 here and get no minor ticks.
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

// Cuts fractions off instead of rounding. The interval sets the form: time 0 reads "0s" at a step
// of 10, "0:00" at 60 and "0:00:00" at 3600.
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
    // The loop divides by minor, so 0 has to be kept out. It starts at the multiple at or before
    // the window's start, so the first tick can lie left of the ruler.
    if (intervals.minor > 0) {
        long long count = 0;
        for (double t = std::floor(viewport.visibleStart / intervals.minor) * intervals.minor;
             t <= viewport.visibleEnd && count < kMostTicks; t += intervals.minor, ++count) {
            // Leaves out minor ticks that fall on a major one: with steps 10 and 2, t = 20 is
            // skipped and t = 22 kept.
            if (std::fmod(t, intervals.major) < 0.001)
                continue;
            out.minorX.push_back(viewport.timeToX(t, width));
        }
    }
    // Index of the final tick when the window starts on a multiple: 0 to 60 s at step 10 gives 6,
    // the tick at 60.
    const long long last = wholePart(visible / intervals.major);
    long long i = 0;
    for (double t = std::floor(viewport.visibleStart / intervals.major) * intervals.major;
         t <= viewport.visibleEnd && i < kMostTicks; t += intervals.major, ++i) {
        const double x = viewport.timeToX(t, width);
        out.majorX.push_back(x);
        double labelX = x + 4;
        if (i == 0)
            labelX = x;
        // Near the right end the text goes left of its tick, also when the next tick would pass
        // the recording's end. This test comes last, so it wins over the first-tick case when one
        // tick is both.
        if (i == last || duration < t + intervals.major)
            labelX = x - 20;
        out.labels.push_back({ formatTimeAdaptive(t, intervals.major), x, QPointF(labelX, 4) });
    }
    return out;
}

std::vector<TrimmerTimeRulerView::PlacedLabel> TrimmerTimeRulerView::placeLabels(
    const std::vector<Label>& labels, double width, double lineHeight,
    const std::function<double(const QString&)>& advance)
{
    struct Candidate {
        std::size_t index;
        QRectF box;
        double distance; // from the tick to the box
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Label& label = labels[i];
        const double w = advance(label.text);
        if (!(w <= width))
            continue; // a ruler narrower than the text shows none of it
        QRectF box(label.center.x() - w / 2, std::max(0.0, label.center.y() - lineHeight / 2), w,
            lineHeight);
        // Whole inside the ruler: the first and last labels move in.
        if (box.left() < 0)
            box.moveLeft(0);
        if (box.right() > width)
            box.moveRight(width);
        // A tick at -50 whose 20-wide text was moved to 0..20 gets 50; a tick under its own text
        // gets 0.
        const double distance
            = std::max({ 0.0, box.left() - label.tickX, label.tickX - box.right() });
        candidates.push_back({ i, box, distance });
    }
    // A sorted copy sets who is placed first, while candidates keeps the labels' own order for the
    // result. The sort must be stable to keep equals left to right.
    std::vector<Candidate> byDistance = candidates;
    std::stable_sort(byDistance.begin(), byDistance.end(),
        [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    std::vector<bool> kept(labels.size(), false);
    // The placed boxes by their left edge. They lie apart, so only the nearest on either side
    // can come too close to a new one.
    std::map<double, QRectF> placed;
    const auto tooClose = [](const QRectF& a, const QRectF& b) {
        return a.left() < b.right() + kLabelGap && b.left() < a.right() + kLabelGap;
    };
    for (const Candidate& c : byDistance) {
        const auto next = placed.lower_bound(c.box.left());
        if (next != placed.end() && tooClose(c.box, next->second))
            continue;
        if (next != placed.begin() && tooClose(c.box, std::prev(next)->second))
            continue;
        // Boxes with the same left edge are always too close, so this key is never taken already.
        placed.emplace(c.box.left(), c.box);
        kept[c.index] = true;
    }
    std::vector<PlacedLabel> out;
    for (const Candidate& c : candidates)
        if (kept[c.index])
            out.push_back({ labels[c.index].text, c.box });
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
    // A tick on the ruler's right edge (the end of the window) is drawn in its last column.
    const auto inside = [w](double x) { return std::min(x, w - 1); };
    painter.setPen(QPen(timelineStyle::withOpacity(ink, 0.5), 1));
    for (const double x : t.minorX)
        painter.drawLine(QPointF(inside(x), h - 4), QPointF(inside(x), h));
    painter.setPen(QPen(ink, 1));
    for (const double x : t.majorX)
        painter.drawLine(QPointF(inside(x), h - 8), QPointF(inside(x), h));
    painter.setFont(timelineStyle::font(10));
    // Measured after setFont, so that placeLabels reckons with the font the text is drawn in.
    const QFontMetricsF metrics(painter.font());
    // A centre of 4 would cut the text's top off on a 28-point ruler: the line box starts at 0.
    const auto advance = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    for (const PlacedLabel& label : placeLabels(t.labels, w, metrics.height(), advance))
        painter.drawText(label.box, Qt::AlignCenter, label.text);
}

} // namespace qv::ui
