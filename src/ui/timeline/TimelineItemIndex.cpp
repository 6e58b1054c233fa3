/*
 * Sorts the items of a lane by start time so that two binary searches can cut them to a time
 * window. Both builders replace all entries and end in sortAndReach(), which sets up the order and
 * the running latest end that the queries search on. A query collects list positions in time
 * order, then sorts them back into list order. An index that was never built answers with an empty
 * list.
 */
#include "ui/timeline/TimelineItemIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::ui {

void TimelineItemIndex::buildPoints(
    std::size_t count, const std::function<double(std::size_t)>& timeOf)
{
    m_entries.clear();
    m_entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = timeOf(i);
        m_entries.push_back({ t, t, t, i });
    }
    sortAndReach();
}

void TimelineItemIndex::buildSpans(std::size_t count,
    const std::function<double(std::size_t)>& startOf,
    const std::function<double(std::size_t)>& endOf)
{
    m_entries.clear();
    m_entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_entries.push_back({ startOf(i), endOf(i), 0, i });
    sortAndReach();
}

// Entry::reach makes the ends searchable, since sorting by start leaves them in no order. Spans
// 0–10, 2–3 and 5–6 get the reaches 10, 10 and 10.
void TimelineItemIndex::sortAndReach()
{
    // Items whose times are no numbers can never show: they go out of the index.
    std::erase_if(
        m_entries, [](const Entry& e) { return std::isnan(e.start) || std::isnan(e.end); });
    // NaN has to be gone by now: it compares false with everything and would break the ordering
    // the sort and the searches need.
    std::stable_sort(m_entries.begin(), m_entries.end(),
        [](const Entry& a, const Entry& b) { return a.start < b.start; });
    double reach = -std::numeric_limits<double>::infinity();
    for (Entry& e : m_entries) {
        reach = std::max(reach, e.end);
        e.reach = reach;
    }
}

std::vector<std::size_t> TimelineItemIndex::pointsWithin(double start, double end) const
{
    std::vector<std::size_t> found;
    auto first = std::lower_bound(m_entries.begin(), m_entries.end(), start,
        [](const Entry& e, double t) { return e.start < t; });
    // Searching on from `first` gives an empty range when `end` lies before `start`.
    auto last = std::upper_bound(
        first, m_entries.end(), end, [](double t, const Entry& e) { return t < e.start; });
    for (auto it = first; it < last; ++it)
        found.push_back(it->index);
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::size_t> TimelineItemIndex::spansOverlapping(double start, double end) const
{
    std::vector<std::size_t> found;
    // The reach only grows: before `first` no span ends after `start`.
    auto first = std::upper_bound(m_entries.begin(), m_entries.end(), start,
        [](double t, const Entry& e) { return t < e.reach; });
    auto last = std::lower_bound(
        first, m_entries.end(), end, [](const Entry& e, double t) { return e.start < t; });
    for (auto it = first; it < last; ++it) {
        // The reach may come from an earlier, longer span: with 0–10 and 2–3 and a window of 5–8,
        // the second has reach 10 but ends at 3.
        if (it->end > start)
            found.push_back(it->index);
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace qv::ui
