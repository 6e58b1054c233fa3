/*
 * Finds the moments in a recording that deserve attention and turns them into automatic zoom
 * segments. AttentionAnalyzer::analyze cleans the input, makes one moment per recorded zoom event
 * and per click, and raises the confidence of those backed by a resting pointer or by earlier
 * activity nearby. Moments that reach the minimum confidence are grouped into clusters, thinned to
 * a number allowed by the recording's length, and turned into segments that give way to manual
 * ones. The steps share no state and pass plain vectors along. They rely on finite values in time
 * order, so cleaning and sorting must come first.
 */
#include "metadata/AttentionAnalyzer.h"

#include "metadata/AttentionSteps.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace qv {

namespace attention {

using platform::Point;

namespace {

// Cleaned records: finite, clamped into the recording and the unit square, in time order.
struct NormalizedClick {
    double timestamp;
    Point position;
    ClickType clickType;
};

struct NormalizedZoomEvent {
    double timestamp;
    Point position; // origin top left
    // Carried over as recorded: the cleaning checks and clamps the time and the point but not this
    // value. buildLegacyZoomMoments() bounds it.
    double duration;
};

// Confidences are sums of fractions, so two that should be equal may differ by rounding. Closer
// than this counts as a tie.
constexpr double kTieTolerance = 0.0001;

// A NaN value comes out as `high`, since every comparison with it is false. The normalizers
// therefore drop non-finite records before clamping, or a broken timestamp would land at the end
// of the recording.
double clamp(double value, double low, double high)
{
    return std::max(low, std::min(high, value));
}

Point clampPoint(Point p)
{
    return { clamp(p.x, 0, 1), clamp(p.y, 0, 1) };
}

double normalizedDistance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool isFinite(double t, Point p)
{
    return std::isfinite(t) && std::isfinite(p.x) && std::isfinite(p.y);
}

// Stable, so records with equal times keep their given order. The comparison is a valid ordering
// only without NaN times, which isFinite() has filtered out by then.
template <typename T> void sortByTimestamp(std::vector<T>& items)
{
    std::stable_sort(items.begin(), items.end(),
        [](const T& a, const T& b) { return a.timestamp < b.timestamp; });
}

// Samples outside the recording are moved to its nearest end, not dropped, so several can share
// the time 0 or `duration`. The search in interpolatedCursorPosition() needs the final sort.
std::vector<NormalizedSample> normalizeCursorPositions(
    const std::vector<CursorPosition>& positions, double duration)
{
    std::vector<NormalizedSample> result;
    result.reserve(positions.size());
    for (const auto& p : positions)
        if (isFinite(p.timestamp, p.position))
            result.push_back({ clamp(p.timestamp, 0, duration), clampPoint(p.position) });
    sortByTimestamp(result);
    return result;
}

std::vector<NormalizedClick> normalizeClicks(
    const std::vector<CursorClick>& clicks, double duration)
{
    std::vector<NormalizedClick> result;
    for (const auto& c : clicks)
        if (isFinite(c.timestamp, c.position))
            result.push_back(
                { clamp(c.timestamp, 0, duration), clampPoint(c.position), c.clickType });
    sortByTimestamp(result);
    return result;
}

// Recorded zoom events hold their point with the origin at the bottom left; mirror it so that
// every position of the analysis has its origin at the top left.
std::vector<NormalizedZoomEvent> normalizeZoomEvents(
    const std::vector<ZoomEvent>& events, double duration)
{
    std::vector<NormalizedZoomEvent> result;
    // The mirroring comes before the clamp: a height of 0.2 becomes 0.8, and 1.2 becomes -0.2 and
    // then 0.
    for (const auto& e : events)
        if (isFinite(e.timestamp, e.position))
            result.push_back({ clamp(e.timestamp, 0, duration),
                clampPoint({ e.position.x, 1 - e.position.y }), e.duration });
    sortByTimestamp(result);
    return result;
}

// The support range starts as the single instant of the moment. applyDwellBoosts() may widen it
// later, and makeCluster() takes the cluster's start and end from it.
AttentionMoment makeMoment(double timestamp, Point focus, AttentionKind kind, double confidence,
    double durationHint, double duration, std::vector<std::string> reasons)
{
    double t = clamp(timestamp, 0, duration);
    return { t, clampPoint(focus), kind, confidence, durationHint, t, t, true, std::move(reasons) };
}

// The starting weight of a moment, to which the boosts add. Dwell and repeated activity stand at 0
// because no moment is made of these kinds here: they only raise other moments and add a reason.
double baseConfidence(AttentionKind kind)
{
    switch (kind) {
    case AttentionKind::click:
        return 1.0;
    case AttentionKind::doubleClick:
        return 1.45;
    case AttentionKind::rightClick:
        return 1.15;
    case AttentionKind::textFieldClick:
        return 1.35;
    case AttentionKind::dropdownOpen:
        return 1.25;
    case AttentionKind::textSelection:
        return 1.4;
    case AttentionKind::dwell:
        return 0;
    case AttentionKind::repeatedActivity:
        return 0;
    case AttentionKind::legacyZoomEvent:
        return 1.6;
    }
    return 0;
}

} // namespace

// The pointer's position at `time`, linear between the two samples around it and held at the first
// or last position outside them. The samples must be in time order. Nothing is returned only when
// there are none, which lets callers fall back to the click's own position.
std::optional<Point> interpolatedCursorPosition(
    double time, const std::vector<NormalizedSample>& samples)
{
    if (samples.empty())
        return std::nullopt;
    if (time <= samples.front().timestamp)
        return samples.front().position;
    if (time >= samples.back().timestamp)
        return samples.back().position;

    // Signed, because `high` becomes -1 when the search runs off the front.
    const auto count = static_cast<std::ptrdiff_t>(samples.size());
    std::ptrdiff_t low = 0, high = count - 1;
    // Ends with `low` at the first sample later than `time`, so the one before it is the last at
    // or before `time`. Of several samples with the same time, the last one is used as the lower
    // end.
    while (low <= high) {
        std::ptrdiff_t mid = (low + high) / 2;
        if (samples[mid].timestamp <= time)
            low = mid + 1;
        else
            high = mid - 1;
    }
    std::ptrdiff_t upper = std::min(low, count - 1);
    std::ptrdiff_t lower = std::max<std::ptrdiff_t>(0, upper - 1);
    const auto& a = samples[lower];
    const auto& b = samples[upper];
    double span = b.timestamp - a.timestamp;
    // With samples at 1 s (x 0.2) and 2 s (x 0.6), a time of 1.25 s gives a ratio of 0.25 and x
    // 0.3. The span is 0 when `time` is NaN: both indices are then 0, and the first sample's
    // position is returned without a division.
    if (span > 0) {
        double ratio = (time - a.timestamp) / span;
        return clampPoint({ a.position.x + (b.position.x - a.position.x) * ratio,
            a.position.y + (b.position.y - a.position.y) * ratio });
    }
    return a.position;
}

namespace {

// A left click is judged by where the pointer went in the two seconds after it. The samples
// are in time order, so the window (click + 0.1 s, click + 2.0 s] is found by binary search
// rather than by scanning every sample for every click.
AttentionKind classifyClick(
    const NormalizedClick& click, const std::vector<NormalizedSample>& samples)
{
    switch (click.clickType) {
    case ClickType::rightClick:
        return AttentionKind::rightClick;
    case ClickType::doubleClick:
        return AttentionKind::doubleClick;
    case ClickType::leftClick:
        break;
    }

    const double after = click.timestamp + 0.1;
    const double until = click.timestamp + 2.0;
    auto byTime = [](double t, const NormalizedSample& s) { return t < s.timestamp; };
    auto first = std::upper_bound(samples.begin(), samples.end(), after, byTime);
    auto last = std::upper_bound(first, samples.end(), until, byTime);
    // Too few samples to judge a path counts as a pointer at rest. Every left click of a recording
    // without cursor samples therefore ends here, as does one so close to the end that fewer than
    // three samples follow the first 0.1 s.
    if (last - first < 3)
        return AttentionKind::textFieldClick;

    // Movement is measured from where the samples put the pointer at the click, so that both ends
    // come from the same source.
    Point origin = interpolatedCursorPosition(click.timestamp, samples).value_or(click.position);
    double sumDx = 0, sumDy = 0, maxDistance = 0;
    for (auto it = first; it != last; ++it) {
        double dx = std::abs(it->position.x - origin.x);
        double dy = std::abs(it->position.y - origin.y);
        sumDx += dx;
        sumDy += dy;
        maxDistance = std::max(maxDistance, std::hypot(dx, dy));
    }
    // The farthest sample decides, not the last: a pointer that left and came back has moved.
    if (maxDistance < 0.02)
        return AttentionKind::textFieldClick;
    // y grows downwards, so the first test asks that the pointer ended below the click. The second
    // asks for mostly vertical movement: sums of 0.10 across and 0.20 down pass, as 0.15 is less
    // than 0.20.
    const auto& lastSample = *(last - 1);
    if (lastSample.position.y - origin.y > 0.03 && sumDx * 1.5 < sumDy)
        return AttentionKind::dropdownOpen;
    // `sumDx` adds up the offsets of all samples in the window, so it grows with their number:
    // three samples 0.03 to the side make 0.09. This test and the dropdown one cannot both hold,
    // since each needs its own axis to dominate.
    if (sumDx > 0.03 && sumDy * 1.8 < sumDx)
        return AttentionKind::textSelection;
    return AttentionKind::click;
}

std::vector<AttentionMoment> buildLegacyZoomMoments(
    const std::vector<NormalizedZoomEvent>& events, double duration)
{
    std::vector<AttentionMoment> moments;
    moments.reserve(events.size());
    for (const auto& e : events) {
        // Cut to 3 seconds first and then raised to the segment minimum. A NaN duration becomes 3,
        // because std::min() keeps its first argument when the comparison fails.
        double hint = std::max(ZoomSegment::kMinimumDuration, std::min(3.0, e.duration));
        moments.push_back(makeMoment(e.timestamp, e.position, AttentionKind::legacyZoomEvent,
            baseConfidence(AttentionKind::legacyZoomEvent), hint, duration,
            { std::string(displayName(AttentionKind::legacyZoomEvent)) }));
    }
    return moments;
}

std::vector<AttentionMoment> buildClickMoments(const std::vector<NormalizedClick>& clicks,
    const std::vector<NormalizedSample>& samples, double duration)
{
    std::vector<AttentionMoment> moments;
    moments.reserve(clicks.size());
    for (const auto& click : clicks) {
        Point focus = interpolatedCursorPosition(click.timestamp, samples).value_or(click.position);
        AttentionKind kind = classifyClick(click, samples);
        double hint = kind == AttentionKind::textSelection ? 1.3 : 1.0;
        moments.push_back(makeMoment(click.timestamp, focus, kind, baseConfidence(kind), hint,
            duration, { std::string(displayName(kind)) }));
    }
    return moments;
}

} // namespace

// Splits the samples into runs wherever two neighbours lie farther apart than the step threshold,
// and keeps the runs whose length in time is within the dwell limits. Only neighbours are
// compared, so a slow drift stays one run however far it goes. The samples must be in time order.
std::vector<DwellCandidate> detectDwellCandidates(
    const std::vector<NormalizedSample>& samples, const AttentionAnalyzerOptions& options)
{
    std::vector<DwellCandidate> candidates;
    if (samples.size() < 2)
        return candidates;

    std::size_t runStart = 0;
    auto pushRunIfDwell = [&](std::size_t endExclusive) {
        std::size_t n = endExclusive - runStart;
        if (n < 2)
            return;
        double first = samples[runStart].timestamp;
        double last = samples[endExclusive - 1].timestamp;
        double duration = last - first;
        // A run longer than the maximum is dropped whole, not shortened: a pointer left alone for
        // a long time is no sign of attention.
        if (!(options.dwellMinimumDuration <= duration && duration <= options.dwellMaximumDuration))
            return;
        double sumX = 0, sumY = 0;
        for (std::size_t i = runStart; i < endExclusive; ++i) {
            sumX += samples[i].position.x;
            sumY += samples[i].position.y;
        }
        double divisor = std::max(1.0, static_cast<double>(n));
        candidates.push_back({ first, last, (first + last) / 2,
            clampPoint({ sumX / divisor, sumY / divisor }), duration });
    };

    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (normalizedDistance(samples[i - 1].position, samples[i].position)
            > options.dwellStepThreshold) {
            // Sample i made the jump, so it is left out of the finished run and opens the next
            // one.
            pushRunIfDwell(i);
            runStart = i;
        }
    }
    // No jump follows the last run, so it has to be closed here.
    pushRunIfDwell(samples.size());
    return candidates;
}

namespace {

bool hasReason(const AttentionMoment& moment, std::string_view reason)
{
    return std::find(moment.reasons.begin(), moment.reasons.end(), reason) != moment.reasons.end();
}

// Each dwell raises at most one moment, the nearest by a score that adds the time and the
// distance, each as a fraction of its own limit. A moment can be raised by several dwells.
void applyDwellBoosts(const std::vector<DwellCandidate>& candidates,
    std::vector<AttentionMoment>& moments, const AttentionAnalyzerOptions& options)
{
    if (candidates.empty() || moments.empty())
        return;
    // The floors keep the divisions defined when an option is zero or when the dwell minimum
    // equals the maximum.
    const double timeScale = std::max(0.001, options.dwellBoostTimeWindow);
    const double distanceScale = std::max(0.001, options.dwellBoostDistance);
    const double strengthScale
        = std::max(0.001, options.dwellMaximumDuration - options.dwellMinimumDuration);
    const std::string dwell(displayName(AttentionKind::dwell));

    for (const auto& candidate : candidates) {
        std::size_t best = 0;
        double bestScore = 0;
        for (std::size_t i = 0; i < moments.size(); ++i) {
            double score = std::abs(candidate.centerTime - moments[i].timestamp) / timeScale
                + normalizedDistance(candidate.focus, moments[i].focus) / distanceScale;
            if (i == 0 || score < bestScore) {
                best = i;
                bestScore = score;
            }
        }
        auto& moment = moments[best];
        // The score only ranks; both limits must still hold separately. With a time fraction of
        // 1.2 and a distance fraction of 0, the best moment is refused and the dwell raises
        // nothing.
        if (std::abs(candidate.centerTime - moment.timestamp) > options.dwellBoostTimeWindow
            || normalizedDistance(candidate.focus, moment.focus) > options.dwellBoostDistance)
            continue;
        double strength = std::max(0.0,
            std::min(1.0, (candidate.duration - options.dwellMinimumDuration) / strengthScale));
        // Adds between 0.25 for the shortest dwell allowed and 0.60 for the longest. One halfway
        // between gives 0.425, taking a plain click from 1.0 to 1.425.
        moment.confidence += 0.25 + 0.35 * strength;
        // The widened range makes the cluster, and so its zoom segment, cover the time the pointer
        // rested and not just the click.
        moment.supportStart = std::min(moment.supportStart, candidate.startTime);
        moment.supportEnd = std::max(moment.supportEnd, candidate.endTime);
        if (!hasReason(moment, dwell))
            moment.reasons.push_back(dwell);
    }
}

void applyRepeatedRegionBoost(
    std::vector<AttentionMoment>& moments, const AttentionAnalyzerOptions& options)
{
    if (moments.size() < 2)
        return;
    // The moments arrive with all zoom events before all clicks, while the walk back below needs
    // them in time order.
    sortByTimestamp(moments);
    const std::string repeated(displayName(AttentionKind::repeatedActivity));
    // Confidences are raised in place; the match test reads only times and foci, which the
    // boost leaves alone, so walking earlier moments after they were boosted is sound. In time
    // order the earlier moments within the window are the ones just before, so the walk back
    // stops at the first that is too old.
    for (std::size_t i = 1; i < moments.size(); ++i) {
        bool matched = false;
        for (std::size_t j = i; j-- > 0;) {
            double gap = moments[i].timestamp - moments[j].timestamp;
            if (!(gap <= options.repeatedRegionWindow))
                break;
            if (normalizedDistance(moments[i].focus, moments[j].focus)
                <= options.repeatedRegionDistance) {
                matched = true;
                break;
            }
        }
        if (!matched)
            continue;
        // Added once however many earlier moments match, and only to the later one: of three
        // clicks on the same spot, the second and third gain 0.25 and the first stays as it was.
        moments[i].confidence += 0.25;
        if (!hasReason(moments[i], repeated))
            moments[i].reasons.push_back(repeated);
    }
}

std::vector<std::string> orderedUnique(const std::vector<std::string>& texts)
{
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const auto& t : texts)
        if (seen.insert(t).second)
            result.push_back(t);
    return result;
}

// The kind of the most confident moment; on a tie the later one wins. A double click at 1.45 beats
// a text selection at 1.4, but of two moments at 1.4 the later decides.
AttentionKind dominantKind(const std::vector<AttentionMoment>& moments)
{
    if (moments.empty())
        return AttentionKind::click;
    const AttentionMoment* best = &moments.front();
    for (std::size_t i = 1; i < moments.size(); ++i) {
        const auto& m = moments[i];
        double difference = std::abs(m.confidence - best->confidence);
        if (difference > kTieTolerance ? m.confidence > best->confidence
                                       : m.timestamp > best->timestamp)
            best = &m;
    }
    return best->kind;
}

// A single strongest moment gives its own focus, so the zoom aims at a real point of activity.
// When several tie for the top, the result is the mean of all moments, the weaker ones included,
// weighted by confidence: 1.45 at x 0.2, 1.45 at x 0.4 and 1.0 at x 0.9 give about 0.454.
Point dominantFocus(const std::vector<AttentionMoment>& moments)
{
    if (moments.empty())
        return { 0.5, 0.5 };
    double highest = moments.front().confidence;
    for (const auto& m : moments)
        highest = std::max(highest, m.confidence);
    std::size_t topCount = 0;
    const AttentionMoment* top = nullptr;
    for (const auto& m : moments)
        if (std::abs(m.confidence - highest) <= kTieTolerance) {
            ++topCount;
            top = &m;
        }
    if (topCount == 1)
        return top->focus;

    double sumX = 0, sumY = 0, sumWeights = 0;
    for (const auto& m : moments) {
        double weight = std::max(0.001, m.confidence);
        sumX += weight * m.focus.x;
        sumY += weight * m.focus.y;
        sumWeights += weight;
    }
    double divisor = std::max(0.001, sumWeights);
    return clampPoint({ sumX / divisor, sumY / divisor });
}

} // namespace

// Needs at least one moment, as it reads the front without a check. The confidence is the sum over
// the moments, so a cluster with more of them better withstands applyDensityCap().
AttentionCluster makeCluster(std::vector<AttentionMoment> moments)
{
    sortByTimestamp(moments);
    AttentionCluster cluster;
    cluster.confidence = 0;
    std::vector<std::string> reasons;
    cluster.startTime = moments.front().supportStart;
    cluster.endTime = moments.front().supportEnd;
    for (const auto& m : moments) {
        cluster.confidence += m.confidence;
        reasons.insert(reasons.end(), m.reasons.begin(), m.reasons.end());
        cluster.startTime = std::min(cluster.startTime, m.supportStart);
        cluster.endTime = std::max(cluster.endTime, m.supportEnd);
    }
    // Both read `moments`, so they must run before it is moved into the cluster below.
    cluster.kind = dominantKind(moments);
    cluster.focus = dominantFocus(moments);
    std::string joined;
    for (const auto& r : orderedUnique(reasons)) {
        if (!joined.empty())
            joined += " + ";
        joined += r;
    }
    cluster.reason = std::move(joined);
    cluster.moments = std::move(moments);
    return cluster;
}

// Walks the moments in time order and compares each with the last one of the open group, not with
// its first or its centre. A chain of close actions can therefore span far more time and space
// than the merge limits.
std::vector<AttentionCluster> buildClusters(
    std::vector<AttentionMoment> moments, const AttentionAnalyzerOptions& options)
{
    std::vector<AttentionCluster> clusters;
    if (moments.empty())
        return clusters;
    sortByTimestamp(moments);
    std::vector<AttentionMoment> group { moments.front() };
    for (std::size_t i = 1; i < moments.size(); ++i) {
        const auto& previous = group.back();
        const auto& m = moments[i];
        double gap = m.timestamp - previous.timestamp;
        double distance = normalizedDistance(m.focus, previous.focus);
        // Actions in very quick succession join wherever they are, since the zoom could not follow
        // them separately. After a longer pause they join only if they are also close on screen.
        if (gap <= options.rapidActionMergeGap
            || (gap <= options.clickMergeGap && distance <= options.spatialMergeDistance)) {
            group.push_back(m);
        } else {
            clusters.push_back(makeCluster(std::move(group)));
            group = { m };
        }
    }
    clusters.push_back(makeCluster(std::move(group)));
    return clusters;
}

namespace {

// A neighbour qualifies by being near in time or near in space, which is looser than the grouping
// in buildClusters(). Among those that qualify the closest on screen wins, and the first one on
// equal distance.
std::optional<std::size_t> nearestMergeableNeighbor(std::size_t index,
    const std::vector<AttentionCluster>& clusters, const AttentionAnalyzerOptions& options)
{
    const auto& c = clusters[index];
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        if (i == index)
            continue;
        const auto& o = clusters[i];
        double gap = std::min(std::abs(c.startTime - o.endTime), std::abs(o.startTime - c.endTime));
        double distance = normalizedDistance(c.focus, o.focus);
        if (!(gap <= options.clickMergeGap || distance <= options.spatialMergeDistance))
            continue;
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void sortByStartTime(std::vector<AttentionCluster>& clusters)
{
    std::stable_sort(clusters.begin(), clusters.end(),
        [](const auto& a, const auto& b) { return a.startTime < b.startTime; });
}

} // namespace

// How many clusters a recording may keep: at least one, and the ceiling of its minutes times
// the zooms per minute. The ceiling is compared as a double first, so a huge, infinite or NaN
// product never reaches an integer conversion.
std::size_t allowedClusterCount(
    double duration, std::size_t clusterCount, const AttentionAnalyzerOptions& options)
{
    // 100 seconds at 2 zooms per minute give 3.33, so 4 clusters are allowed.
    double ceiling = std::ceil(duration / 60.0 * options.zoomsPerMinute);
    // Written as a negation so that NaN also ends here, along with zero and negative products.
    if (!(ceiling >= 1.0))
        return 1;
    if (ceiling >= static_cast<double>(clusterCount))
        return std::max<std::size_t>(1, clusterCount);
    return static_cast<std::size_t>(ceiling);
}

// Removes one cluster per pass until the count fits. The weakest is merged into a neighbour when
// one qualifies, which keeps its moments, and is dropped otherwise. A merged cluster has the sum
// of both confidences, so the next pass may pick another as the weakest.
std::vector<AttentionCluster> applyDensityCap(std::vector<AttentionCluster> clusters,
    double duration, const AttentionAnalyzerOptions& options)
{
    const std::size_t allowed = allowedClusterCount(duration, clusters.size(), options);
    while (clusters.size() > allowed) {
        std::size_t weakest = 0;
        for (std::size_t i = 1; i < clusters.size(); ++i)
            if (clusters[i].confidence < clusters[weakest].confidence)
                weakest = i;
        auto neighbour = nearestMergeableNeighbor(weakest, clusters, options);
        if (!neighbour) {
            clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(weakest));
            continue;
        }
        // A copy, because the cluster it comes from may be the one overwritten below.
        std::vector<AttentionMoment> moments = clusters[weakest].moments;
        const auto& other = clusters[*neighbour].moments;
        moments.insert(moments.end(), other.begin(), other.end());
        // The result goes into the lower slot and the higher one is erased, so the erasure does
        // not shift the slot just written.
        std::size_t low = std::min(weakest, *neighbour), high = std::max(weakest, *neighbour);
        clusters[low] = makeCluster(std::move(moments));
        clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(high));
    }
    // Merging can join clusters that were not adjacent, so the order by start is restored for the
    // caller.
    sortByStartTime(clusters);
    return clusters;
}

// Text selections get the stronger zoom, and so do three or more moments all within 0.12 of the
// focus. Two clicks on the same spot keep the default level.
double zoomLevel(const AttentionCluster& cluster, const AttentionAnalyzerOptions& options)
{
    if (cluster.kind == AttentionKind::textSelection)
        return options.emphasisZoomLevel;
    double spread = 0;
    for (const auto& m : cluster.moments)
        spread = std::max(spread, normalizedDistance(cluster.focus, m.focus));
    if (cluster.moments.size() > 2 && spread <= 0.12)
        return options.emphasisZoomLevel;
    return options.defaultZoomLevel;
}

// Pads the cluster's time, fits it to the length limits and the recording, and returns nothing if
// it would overlap a manual segment.
std::optional<ZoomSegment> makeZoomSegment(const AttentionCluster& cluster, double duration,
    const std::vector<ZoomSegment>& manualSegments, const AttentionAnalyzerOptions& options)
{
    const double s = cluster.startTime, e = cluster.endTime;
    double start = std::max(0.0, s - options.preRoll);
    double end = std::min(duration, e + options.postRoll);
    // Grows at the end first, then at the start if the recording ends too soon. With a minimum of
    // 2 s in a 10 s recording, 0 to 1.2 becomes 0 to 2, and 9.3 to 10 becomes 8 to 10. A recording
    // shorter than the minimum is covered whole.
    if (end - start < options.minimumSegmentDuration) {
        end = std::min(duration, start + options.minimumSegmentDuration);
        if (end - start < options.minimumSegmentDuration)
            start = std::max(0.0, end - options.minimumSegmentDuration);
    }
    // Centres on the cluster itself, without the pre-roll and post-roll: with a maximum of 8 s, a
    // cluster from 2 to 12 s gives 3 to 11. At either end of the recording the range is shifted
    // inwards to keep its length.
    if (end - start > options.maximumSegmentDuration) {
        double middle = (s + e) * 0.5;
        start = std::max(0.0, middle - 0.5 * options.maximumSegmentDuration);
        end = std::min(duration, start + options.maximumSegmentDuration);
        if (end - start < options.maximumSegmentDuration)
            start = std::max(0.0, end - options.maximumSegmentDuration);
    }
    if (start >= end)
        return std::nullopt;
    for (const auto& manual : manualSegments) {
        if (manual.mode != ZoomSegmentMode::manual)
            continue;
        // An overlap discards the automatic segment altogether instead of trimming it. Segments
        // that only touch do not overlap: a manual one ending at 6 s leaves an automatic one
        // starting at 6 s in place.
        if (std::max(start, manual.startTime) < std::min(end, manual.endTime))
            return std::nullopt;
    }

    return ZoomSegment(start, end, zoomLevel(cluster, options), 1.0, 0.8, EasingFunction::easeInOut,
        ZoomSegment::kDefaultPanSmoothing, ZoomSegment::kDefaultDeadZone,
        ZoomSegmentMode::automatic, cluster.focus, true, cluster.reason,
        std::string(rawValue(cluster.kind)));
}

} // namespace attention

AttentionAnalyzerResult AttentionAnalyzer::analyze(
    const AttentionAnalyzerInput& input, const AttentionAnalyzerOptions& options) const
{
    using namespace attention;
    const double duration = input.duration;
    // The negated test also turns away a NaN duration, which would otherwise spoil every clamp
    // that follows.
    if (!(duration > 0))
        return {};

    auto samples = normalizeCursorPositions(input.cursorPositions, duration);
    auto clicks = normalizeClicks(input.cursorClicks, duration);
    auto events = normalizeZoomEvents(input.zoomEvents, duration);

    auto moments = buildLegacyZoomMoments(events, duration);
    auto clickMoments = buildClickMoments(clicks, samples, duration);
    moments.insert(moments.end(), std::make_move_iterator(clickMoments.begin()),
        std::make_move_iterator(clickMoments.end()));
    // Cursor samples alone never give a zoom.
    if (std::none_of(moments.begin(), moments.end(), [](const auto& m) { return m.isExplicit; }))
        return {};

    // Both boosts come before the confidence filter, so a moment that is too weak alone can still
    // pass with their help, and a moment that is later filtered out can still count as earlier
    // activity for another.
    applyDwellBoosts(detectDwellCandidates(samples, options), moments, options);
    applyRepeatedRegionBoost(moments, options);

    std::vector<AttentionMoment> kept;
    for (auto& m : moments)
        if (m.isExplicit && m.confidence >= options.minimumConfidence)
            kept.push_back(std::move(m));
    sortByTimestamp(kept);
    if (kept.empty())
        return {};

    AttentionAnalyzerResult result;
    // `kept` is passed as a copy, since it is moved into the result further down. A cluster stays
    // in the result even if it yields no segment.
    result.clusters = applyDensityCap(buildClusters(kept, options), duration, options);
    for (const auto& cluster : result.clusters)
        if (auto segment = makeZoomSegment(cluster, duration, input.manualSegments, options))
            result.zoomSegments.push_back(std::move(*segment));
    // All moments that passed the filter, including those whose cluster the density cap dropped.
    result.moments = std::move(kept);
    return result;
}

} // namespace qv
