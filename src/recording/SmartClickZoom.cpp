/*
 * Cursor samples build up in a bounded, time-ordered queue, and decide() reads those around a
 * click to score its stillness, speeds and spacing. The score settles acceptance and confidence,
 * while stillness, speed and distance adjust the duration. Since decide() changes no state, the
 * caller must pass an accepted click to noteAccepted(), or later clicks are still measured against
 * an older one.
 */
#include "recording/SmartClickZoom.h"

#include <algorithm>
#include <cmath>

namespace qv {

void SmartClickZoom::addSample(double timestamp, platform::Point positionTL)
{
    m_samples.push_back({ timestamp, positionTL });
    const double cutoff = timestamp - kSampleWindow;
    auto firstKept = std::find_if(m_samples.begin(), m_samples.end(),
        [cutoff](const Sample& s) { return s.timestamp >= cutoff; });
    // Erasing at least one sample for the one just added keeps the queue from growing, so this
    // path can skip the cap.
    if (firstKept != m_samples.end() && firstKept != m_samples.begin()) {
        m_samples.erase(m_samples.begin(), firstKept);
        return;
    }
    if (m_samples.size() > kMaxSamples)
        m_samples.erase(m_samples.begin(), m_samples.begin() + (m_samples.size() - kMaxSamples));
}

double SmartClickZoom::averageCursorSpeed(const std::vector<Sample>& samples)
{
    if (samples.size() < 2)
        return 0;
    double distance = 0, time = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        const double dt = samples[i].timestamp - samples[i - 1].timestamp;
        if (dt > 0.0001) {
            distance += std::hypot(samples[i].positionTL.x - samples[i - 1].positionTL.x,
                samples[i].positionTL.y - samples[i - 1].positionTL.y);
            time += dt;
        }
    }
    // Total distance over total time weights long steps more: 0.1 in 0.1 s, then no movement for
    // 0.3 s, gives 0.25.
    return time > 0 ? distance / time : 0;
}

SmartClickZoom::Decision SmartClickZoom::decide(
    double t, platform::Point p, double configuredDuration) const
{
    std::vector<Sample> pre, post;
    for (const auto& s : m_samples) {
        if (s.timestamp >= t - 0.35 && s.timestamp <= t)
            pre.push_back(s);
        if (s.timestamp >= t && s.timestamp <= t + 0.32)
            post.push_back(s);
    }
    const auto stable = std::count_if(post.begin(), post.end(), [&](const Sample& s) {
        return std::hypot(s.positionTL.x - p.x, s.positionTL.y - p.y) <= 0.032;
    });
    // Without samples after the click, 0.6 still earns both stillness points, and V2 is 0, which
    // counts as slow.
    const double S = post.empty() ? 0.6 : double(stable) / double(post.size());
    const double V1 = averageCursorSpeed(pre);
    const double V2 = averageCursorSpeed(post);
    const double G = t - m_lastAcceptedTime.value_or(-1000.0);
    const double M = m_lastAcceptedPositionTL
        ? std::hypot(p.x - m_lastAcceptedPositionTL->x, p.y - m_lastAcceptedPositionTL->y)
        : 1.0;

    int score = S >= 0.56 ? 2 : S >= 0.38 ? 1 : 0;
    if (V2 < 0.58)
        score += 1;
    if (V1 < 1.15)
        score += 1;
    if (M > 0.14)
        score += 1;
    if (G > 1.4)
        score += 1;
    if (V1 > 1.9 && S < 0.38)
        score -= 2;
    if (V2 > 1.35)
        score -= 1;
    if (G < 0.35)
        score -= 3;
    // Stacks with the previous penalty: a still click 0.3 s later and 0.05 away scores 4 - 3 - 2 =
    // -1 and is refused; at 0.5 s it scores 2 and passes.
    if (G < 0.75 && M < 0.1)
        score -= 2;

    Decision d;
    d.accept = score >= 1 && (S >= 0.38 || M > 0.14 || G > 0.85);
    d.confidence = std::max(0.0, std::min(1.0, (score + 2) / 6.0));
    double duration = configuredDuration + std::min(0.25, std::max(0.0, (S - 0.45) * 0.5));
    if (V2 < 0.3)
        duration += 0.1;
    if (M > 0.22)
        duration += 0.05;
    // Clamping comes last, so the limits also override a configured duration outside 0.45 to 1.1.
    d.duration = std::max(0.45, std::min(1.1, duration));
    return d;
}

void SmartClickZoom::noteAccepted(double clickTimestamp, platform::Point positionTL)
{
    m_lastAcceptedTime = clickTimestamp;
    m_lastAcceptedPositionTL = positionTL;
}

void SmartClickZoom::reset()
{
    m_samples = {};
    m_lastAcceptedTime.reset();
    m_lastAcceptedPositionTL.reset();
}

} // namespace qv
