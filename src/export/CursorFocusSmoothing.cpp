/*
 * Turns a recorded pointer path into a steadier one in two passes. The first groups the samples
 * into cluster centres; the second walks the samples in time order, picks the cluster to hold on,
 * and eases an anchor and then the output point toward it. The walk carries its state from sample
 * to sample, so the input has to be in time order.
 */
#include "export/CursorFocusSmoothing.h"

#include "export/StageMinMax.h"

#include <cmath>

namespace qv {

double CursorFocusSmoothing::distance(platform::Point a, platform::Point b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// At dt equal to halfLife the result is 0.5, and two steps of half the length move as far as one
// full step, so the easing does not depend on the sample rate. The half-life must be above 0; the
// callers here keep it at 0.015 or more.
double CursorFocusSmoothing::smoothingAlpha(double dt, double halfLife)
{
    return 1 - std::pow(0.5, dt / halfLife);
}

std::size_t CursorFocusSmoothing::nearestClusterIndex(
    platform::Point p, std::span<const platform::Point> centers)
{
    if (centers.empty())
        return 0;
    std::size_t best = 0;
    double bestDistance = distance(p, centers[0]);
    for (std::size_t i = 1; i < centers.size(); ++i) {
        const double d = distance(p, centers[i]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

std::vector<platform::Point> CursorFocusSmoothing::focusClusters(
    std::span<const CursorPosition> samples, double radius)
{
    std::vector<platform::Point> centers;
    if (samples.size() < 3 || !(radius > 0)) {
        for (const CursorPosition& sample : samples)
            centers.push_back(sample.position);
        return centers;
    }
    std::vector<double> counts;
    for (const CursorPosition& sample : samples) {
        const platform::Point p = sample.position;
        bool merged = false;
        // A sample joins the first centre within the radius, not the nearest, so the result
        // depends on sample order.
        for (std::size_t i = 0; i < centers.size(); ++i) {
            if (distance(centers[i], p) <= radius) {
                // Running mean: a centre at 0.2 made of 3 samples that takes in one at 0.4 moves
                // to (0.2 * 3 + 0.4) / 4 = 0.25.
                const double n = counts[i];
                centers[i]
                    = { (centers[i].x * n + p.x) / (n + 1), (centers[i].y * n + p.y) / (n + 1) };
                counts[i] = n + 1;
                merged = true;
                break;
            }
        }
        if (!merged) {
            centers.push_back(p);
            counts.push_back(1);
        }
    }
    return centers;
}

std::vector<CursorPosition> CursorFocusSmoothing::smoothCursorPositions(
    std::span<const CursorPosition> S, const ZoomSegment& segment)
{
    if (S.size() < 2 || !(segment.panSmoothing > 0))
        return { S.begin(), S.end() };
    // With panSmoothing 1 and deadZone 0.1, h is 0.30 s, enterRadius 0.135, clusterRadius 0.16,
    // dwellBase 0.3 s and anchorHalfLife 0.165 s.
    const double h = segment.panSmoothing * 0.27 + 0.03;
    const double r = maxOf(0.0001, segment.deadZone);
    const double enterRadius = r * 1.35;
    const double clusterRadius = maxOf(r * 1.6, 0.05);
    const double dwellBase = maxOf(0.12, minOf(0.5, r * 3));
    const double anchorHalfLife = maxOf(0.02, h * 0.55);

    const std::vector<platform::Point> C = focusClusters(S, clusterRadius);
    platform::Point anchor = S[0].position, smoothed = S[0].position, previous = S[0].position;
    double previousTime = S[0].timestamp;
    // C holds at least one centre here because S has two or more samples, so indexing it with
    // current is valid.
    std::size_t current = nearestClusterIndex(S[0].position, C);
    const std::size_t none = C.size(); // no cluster pending
    std::size_t pending = none;
    double pendingSince = S[0].timestamp;

    std::vector<CursorPosition> out;
    out.reserve(S.size());
    out.push_back(S[0]);
    for (std::size_t k = 1; k < S.size(); ++k) {
        const platform::Point p = S[k].position;
        const double t = S[k].timestamp;
        // The floor keeps the speed finite when two samples share a timestamp or time runs
        // backwards.
        const double dt = maxOf(0.001, t - previousTime);
        const double speed = distance(p, previous) / dt;
        const double f = minOf(1, speed / 0.35);

        const double d = distance(p, C[current]);
        const std::size_t n = nearestClusterIndex(p, C);
        // Being close to the held cluster wins even when another centre is nearer, which stops
        // flicker between neighbours. It also drops a pending move, so the dwell has to start
        // again.
        if (d < enterRadius || n == current) {
            pending = none;
        } else if (pending == n) {
            // A fast pointer needs less dwell: with dwellBase 0.3 the wait falls from 0.3 s at
            // rest to 0.12 s at f = 1.
            const double requiredDwell = maxOf(0.06, dwellBase * (1 - 0.6 * f));
            if (t - pendingSince >= requiredDwell) {
                current = n;
                pending = none;
            }
        } else {
            pending = n;
            pendingSince = t;
        }

        const platform::Point c = C[current];
        const platform::Point delta { p.x - c.x, p.y - c.y };
        const double length = std::sqrt(delta.x * delta.x + delta.y * delta.y);
        platform::Point target = c;
        if (length > 0.0001) {
            // The lean is 18% of the pointer's distance, capped at 0.45 r: with r = 0.1 the cap of
            // 0.045 is reached at a distance of 0.25.
            const double pull = minOf(length * 0.18, r * 0.45);
            target = { c.x + delta.x / length * pull, c.y + delta.y / length * pull };
        }
        const double anchorAlpha = smoothingAlpha(dt, anchorHalfLife);
        anchor = { lerp(anchor.x, target.x, anchorAlpha), lerp(anchor.y, target.y, anchorAlpha) };
        // Second filter stage, following the anchor rather than the target, so a cluster change
        // starts gently. At f = 1 its half-life is 40% of h.
        const double smoothAlpha = smoothingAlpha(dt, maxOf(0.015, h * (1 - 0.6 * f)));
        smoothed
            = { lerp(smoothed.x, anchor.x, smoothAlpha), lerp(smoothed.y, anchor.y, smoothAlpha) };

        CursorPosition sample = S[k];
        sample.position = smoothed;
        out.push_back(sample);
        previousTime = t;
        previous = p;
    }
    return out;
}

} // namespace qv
