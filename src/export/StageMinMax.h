#pragma once
// min and max as the drawing stages define them: minOf(a, b) is b when b < a, maxOf(a, b) is b
// when b >= a. With a NaN they keep a for min and b for max, unlike std::min/std::max.

namespace qv {

inline double minOf(double a, double b)
{
    return b < a ? b : a;
}

inline double maxOf(double a, double b)
{
    return b >= a ? b : a;
}

} // namespace qv
