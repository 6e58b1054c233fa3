#pragma once
// An editor scheduler whose time moves only when a test moves it: due work runs in time order
// (ties in scheduling order) as the clock passes it.

#include "editing/EditorScheduler.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qv::test {

class ManualScheduler final : public EditorScheduler {
public:
    double now() const override { return m_now; }

    std::shared_ptr<ScheduledWork> schedule(
        double delaySeconds, std::function<void()> work) override
    {
        auto handle = std::make_shared<ScheduledWork>();
        m_items.push_back(
            { m_now + std::max(0.0, delaySeconds), m_next++, handle, std::move(work) });
        return handle;
    }

    // Runs what falls due within `seconds`, moving the clock to each item's time first.
    void advance(double seconds)
    {
        const double end = m_now + seconds;
        for (;;) {
            auto due = std::min_element(m_items.begin(), m_items.end(), [](auto& a, auto& b) {
                return a.due < b.due || (a.due == b.due && a.order < b.order);
            });
            if (due == m_items.end() || due->due > end)
                break;
            Item item = std::move(*due);
            m_items.erase(due);
            m_now = std::max(m_now, item.due);
            if (!item.handle->isCancelled())
                item.work();
        }
        m_now = end;
    }

    // Work waiting that has not been cancelled.
    size_t waiting() const
    {
        return std::count_if(
            m_items.begin(), m_items.end(), [](auto& i) { return !i.handle->isCancelled(); });
    }
    // When the earliest uncancelled work falls due.
    double nextDue() const
    {
        double due = 1e300;
        for (auto& i : m_items) {
            if (!i.handle->isCancelled())
                due = std::min(due, i.due);
        }
        return due;
    }

private:
    struct Item {
        double due;
        uint64_t order;
        std::shared_ptr<ScheduledWork> handle;
        std::function<void()> work;
    };
    double m_now = 1000;
    uint64_t m_next = 0;
    std::vector<Item> m_items;
};

} // namespace qv::test
