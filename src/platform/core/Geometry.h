#pragma once
// Points, sizes and rectangles in points (a point is a pixel on X11), as doubles. The studio
// model writes them to JSON; the capture layer uses them for displays, windows and areas.

#include <algorithm>

namespace qv::platform {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;

    Rect() = default;
    Rect(double x_, double y_, double w, double h)
        : x(x_)
        , y(y_)
        , width(w)
        , height(h)
    {
    }
    Rect(Point origin, Size size)
        : x(origin.x)
        , y(origin.y)
        , width(size.width)
        , height(size.height)
    {
    }

    Point origin() const { return { x, y }; }
    Size size() const { return { width, height }; }
    double minX() const { return std::min(x, x + width); }
    double minY() const { return std::min(y, y + height); }
    double maxX() const { return std::max(x, x + width); }
    double maxY() const { return std::max(y, y + height); }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool isEmpty() const { return width == 0 || height == 0; }
    bool contains(Point p) const
    {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    // The overlap of two rectangles; an empty rectangle at the origin when they do not meet.
    Rect intersected(const Rect& other) const
    {
        double x0 = std::max(minX(), other.minX()), y0 = std::max(minY(), other.minY());
        double x1 = std::min(maxX(), other.maxX()), y1 = std::min(maxY(), other.maxY());
        if (x1 <= x0 || y1 <= y0)
            return {};
        return { x0, y0, x1 - x0, y1 - y0 };
    }
    bool operator==(const Rect&) const = default;
};

} // namespace qv::platform
