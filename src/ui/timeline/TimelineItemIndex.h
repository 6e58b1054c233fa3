#pragma once
// Finds the items of a timeline lane that lie in the visible window by binary search, so a lane
// of thousands of items draws and hit-tests only the few it shows. Built from the times of a
// list (points) or its start and end times (spans); answers with positions in the list, in the
// list's order, which is the order the items are drawn in (later ones on top).
// A plain value: any thread.

#include <cstddef>
#include <functional>
#include <vector>

namespace qv::ui {

class TimelineItemIndex {
public:
    // Items at one time each.
    void buildPoints(std::size_t count, const std::function<double(std::size_t)>& timeOf);
    // Items from a start to an end time.
    void buildSpans(std::size_t count, const std::function<double(std::size_t)>& startOf,
        const std::function<double(std::size_t)>& endOf);

    // Points with start ≤ time ≤ end.
    std::vector<std::size_t> pointsWithin(double start, double end) const;
    // Spans that reach into start…end beyond touching it (start < their end, their start < end).
    std::vector<std::size_t> spansOverlapping(double start, double end) const;

private:
    struct Entry {
        double start;
        double end;
        double reach; // the latest end among this entry and those sorted before it
        std::size_t index;
    };
    void sortAndReach();

    std::vector<Entry> m_entries;
};

} // namespace qv::ui
