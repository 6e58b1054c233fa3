#pragma once
// A look's recorded cursor samples, shared by its copies and never changed once made: copying a
// look copies a pointer, not an hour's 108,000 samples (4 MB), so a preview that makes a look for
// every edit of a slider does not copy them for each. Two tracks are equal when they hold equal
// samples; the same samples compare at once.
//
// Thread: a plain value (any thread); the samples are never written after construction.

#include "model/CursorPosition.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace qv {

class CursorTrack {
public:
    CursorTrack() = default;
    // Implicit, as the list of samples it replaces was.
    CursorTrack(std::vector<CursorPosition> samples)
        : m_samples(samples.empty()
                ? nullptr
                : std::make_shared<const std::vector<CursorPosition>>(std::move(samples)))
    {
    }
    CursorTrack(std::initializer_list<CursorPosition> samples)
        : CursorTrack(std::vector<CursorPosition>(samples))
    {
    }

    std::span<const CursorPosition> samples() const
    {
        return m_samples ? std::span<const CursorPosition>(*m_samples)
                         : std::span<const CursorPosition>();
    }
    operator std::span<const CursorPosition>() const { return samples(); }
    bool empty() const { return samples().empty(); }
    std::size_t size() const { return samples().size(); }

    bool operator==(const CursorTrack& other) const
    {
        if (m_samples == other.m_samples)
            return true;
        const auto a = samples(), b = other.samples();
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::shared_ptr<const std::vector<CursorPosition>> m_samples; // null: none
};

} // namespace qv
