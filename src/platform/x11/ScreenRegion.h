#pragma once
// A set of screen pixels kept as disjoint whole-pixel rectangles, for working out which parts of
// the picture a grab has to read from which window. Plain value; any thread.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qv::platform {

class ScreenRegion {
public:
    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;

        bool empty() const { return w <= 0 || h <= 0; }
        int64_t area() const { return empty() ? 0 : static_cast<int64_t>(w) * h; }
        Rect intersect(const Rect& o) const
        {
            const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
            const int x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
            return x1 > x0 && y1 > y0 ? Rect { x0, y0, x1 - x0, y1 - y0 } : Rect {};
        }
        bool operator==(const Rect&) const = default;
    };

    ScreenRegion() = default;
    explicit ScreenRegion(const Rect& r)
    {
        if (!r.empty())
            m_rects.push_back(r);
    }

    // Rectangles known not to overlap (as the X server keeps a region), taken as they are.
    static ScreenRegion fromDisjoint(std::vector<Rect> rects)
    {
        ScreenRegion region;
        std::erase_if(rects, [](const Rect& r) { return r.empty(); });
        region.m_rects = std::move(rects);
        return region;
    }

    bool isEmpty() const { return m_rects.empty(); }
    const std::vector<Rect>& rects() const { return m_rects; }
    int64_t area() const
    {
        int64_t sum = 0;
        for (const auto& r : m_rects)
            sum += r.area();
        return sum;
    }

    // Takes the rectangle's pixels out; what is left may be split into up to four pieces.
    void subtract(const Rect& cut)
    {
        if (cut.empty() || std::none_of(m_rects.begin(), m_rects.end(), [&](const Rect& r) {
                return !r.intersect(cut).empty();
            }))
            return;
        std::vector<Rect> kept;
        kept.reserve(m_rects.size() + 4);
        for (const auto& r : m_rects)
            appendDifference(r, cut, kept);
        m_rects = std::move(kept);
    }

    void subtract(const ScreenRegion& cut)
    {
        for (const auto& r : cut.m_rects) {
            if (m_rects.empty())
                return;
            subtract(r);
        }
    }

    // Adds the pixels of another region that are not in this one yet.
    void add(const ScreenRegion& other)
    {
        for (const auto& r : other.m_rects) {
            ScreenRegion piece(r);
            for (const auto& mine : m_rects)
                piece.subtract(mine);
            m_rects.insert(m_rects.end(), piece.m_rects.begin(), piece.m_rects.end());
        }
    }

    // The smallest rectangle holding every pixel; empty for an empty region.
    Rect bounds() const
    {
        if (m_rects.empty())
            return {};
        int x0 = m_rects.front().x, y0 = m_rects.front().y;
        int x1 = x0 + m_rects.front().w, y1 = y0 + m_rects.front().h;
        for (const auto& r : m_rects) {
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.w);
            y1 = std::max(y1, r.y + r.h);
        }
        return { x0, y0, x1 - x0, y1 - y0 };
    }

    ScreenRegion intersected(const Rect& clip) const
    {
        ScreenRegion result;
        for (const auto& r : m_rects)
            if (auto part = r.intersect(clip); !part.empty())
                result.m_rects.push_back(part);
        return result;
    }

    ScreenRegion intersected(const ScreenRegion& clip) const
    {
        ScreenRegion result;
        for (const auto& r : m_rects)
            for (const auto& c : clip.m_rects)
                if (auto part = r.intersect(c); !part.empty())
                    result.m_rects.push_back(part);
        return result;
    }

    void translate(int dx, int dy)
    {
        for (auto& r : m_rects) {
            r.x += dx;
            r.y += dy;
        }
    }

private:
    // r less cut: the bands above and below the cut, then the parts left and right of it.
    static void appendDifference(const Rect& r, const Rect& cut, std::vector<Rect>& out)
    {
        const Rect overlap = r.intersect(cut);
        if (overlap.empty()) {
            out.push_back(r);
            return;
        }
        if (overlap.y > r.y)
            out.push_back({ r.x, r.y, r.w, overlap.y - r.y });
        if (overlap.y + overlap.h < r.y + r.h)
            out.push_back({ r.x, overlap.y + overlap.h, r.w, r.y + r.h - overlap.y - overlap.h });
        if (overlap.x > r.x)
            out.push_back({ r.x, overlap.y, overlap.x - r.x, overlap.h });
        if (overlap.x + overlap.w < r.x + r.w)
            out.push_back(
                { overlap.x + overlap.w, overlap.y, r.x + r.w - overlap.x - overlap.w, overlap.h });
    }

    std::vector<Rect> m_rects;
};

} // namespace qv::platform
