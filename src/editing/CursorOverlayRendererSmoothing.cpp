// The renderer's smoothed path: two exponential passes in opposite directions, averaged, over
// each stretch between click anchors, so the path passes through every click exactly and
// tightens just before one.

#include "editing/CursorOverlayRenderer.h"

#include <algorithm>
#include <cmath>

namespace qv {

// The optional, not an empty vector, marks whether the path was computed, so a recording without
// samples is also smoothed only once. Later calls return a reference to the same vector.
const std::vector<CursorPosition>& CursorOverlayRenderer::smoothedPositions() const
{
    if (!m_smoothedPositions)
        m_smoothedPositions = applySmoothingToPositions(m_cursorPositions);
    return *m_smoothedPositions;
}

bool CursorOverlayRenderer::isPinned(double timestamp) const
{
    // The time is rounded by timestampKey() before the search, so a sample matches its click by
    // whole microsecond and not by exact double. The search needs the keys in ascending order.
    return std::binary_search(
        m_pinnedTimestampKeys.begin(), m_pinnedTimestampKeys.end(), timestampKey(timestamp));
}

std::vector<CursorPosition> CursorOverlayRenderer::applySmoothingToPositions(
    std::span<const CursorPosition> samples) const
{
    // Written as a negated comparison so that a NaN smoothing also returns the samples as they
    // are.
    if (samples.size() < 2 || !(m_settings.smoothing > 0))
        return { samples.begin(), samples.end() };

    std::vector<std::size_t> anchors;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (isPinned(samples[i].timestamp))
            anchors.push_back(i);
    }
    if (anchors.empty())
        return applyBidirectionalSmoothing(samples);

    std::vector<CursorPosition> result(samples.begin(), samples.end());
    // Both ends are inclusive, so neighbouring stretches share their anchor: with five samples and
    // an anchor at 2, the stretches are 0..2 and 2..4.
    const auto smoothStretch = [&](std::size_t from, std::size_t to) {
        const std::vector<CursorPosition> smoothed
            = applyBidirectionalSmoothing(samples.subspan(from, to - from + 1));
        std::copy(smoothed.begin(), smoothed.end(), result.begin() + static_cast<long>(from));
    };
    std::size_t start = 0;
    for (std::size_t anchor : anchors) {
        if (start < anchor)
            smoothStretch(start, anchor);
        start = anchor;
    }
    // The tail after the last anchor, skipped when that anchor is the last sample.
    if (start < samples.size() - 1)
        smoothStretch(start, samples.size() - 1);
    // Averaging the two passes moves the end points of a stretch too, so the anchors get their
    // recorded samples back once every stretch is written.
    for (std::size_t anchor : anchors)
        result[anchor] = samples[anchor];
    return result;
}

double CursorOverlayRenderer::sampleHalfLife(double time) const
{
    const double base = halfLife(m_settings.animationSpeed) * m_settings.smoothing;
    // Of several clicks within 0.1 s ahead, the nearest one counts.
    const auto ahead = std::upper_bound(m_clickEvents.begin(), m_clickEvents.end(), time,
        [](double t, const CursorClick& click) { return t < click.timestamp; });
    if (ahead == m_clickEvents.end() || ahead->timestamp > time + 0.1)
        return base;
    // q runs from 0 at 0.1 s before the click towards 1 at the click. With a base of 0.1 and a
    // click 0.05 s ahead, q is 0.5 and the half-life is 0.1 × 0.6 + 0.004 = 0.064.
    const double q = 1 - (ahead->timestamp - time) / 0.1;
    return base * (1 - 0.8 * q) + 0.01 * 0.8 * q;
}

std::vector<CursorPosition> CursorOverlayRenderer::applyBidirectionalSmoothing(
    std::span<const CursorPosition> samples) const
{
    const std::size_t n = samples.size();
    if (n < 2)
        return { samples.begin(), samples.end() };

    std::vector<double> halfLives(n);
    for (std::size_t i = 0; i < n; ++i)
        halfLives[i] = sampleHalfLife(samples[i].timestamp);

    std::vector<platform::Point> forward(n), backward(n);
    forward[0] = samples[0].position;
    for (std::size_t i = 1; i < n; ++i) {
        // Samples may be only microseconds apart; a step counts as at least 1 ms.
        const double dt = std::max(0.001, samples[i].timestamp - samples[i - 1].timestamp);
        const double alpha = smoothingAlpha(dt, halfLives[i]);
        forward[i] = { lerp(forward[i - 1].x, samples[i].position.x, alpha),
            lerp(forward[i - 1].y, samples[i].position.y, alpha) };
    }
    backward[n - 1] = samples[n - 1].position;
    // The decrement inside the condition visits n - 2 down to 0 without the unsigned index
    // wrapping.
    for (std::size_t i = n - 1; i-- > 0;) {
        const double dt = std::max(0.001, samples[i + 1].timestamp - samples[i].timestamp);
        const double alpha = smoothingAlpha(dt, halfLives[i]);
        backward[i] = { lerp(backward[i + 1].x, samples[i].position.x, alpha),
            lerp(backward[i + 1].y, samples[i].position.y, alpha) };
    }

    std::vector<CursorPosition> result;
    result.reserve(n);
    // The forward pass trails behind the motion and the backward pass runs ahead of it, so their
    // mean largely cancels the lag.
    for (std::size_t i = 0; i < n; ++i) {
        result.push_back(CursorPosition(samples[i].timestamp,
            { (forward[i].x + backward[i].x) * 0.5, (forward[i].y + backward[i].y) * 0.5 },
            samples[i].id));
    }
    return result;
}

} // namespace qv
