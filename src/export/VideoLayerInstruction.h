#pragma once
// The plain path's picture placement: transforms set at times, each held until the next one
// (a step function, nothing interpolated). Transforms are in output pixels with the origin at
// the top left, y downward. A plain value: any thread.

#include "editing/AffineTransform.h"

#include <cstddef>
#include <vector>

namespace qv {

class VideoLayerInstruction {
public:
    struct Step {
        double time = 0; // seconds
        AffineTransform transform;
    };

    // Sets `transform` from `time` on; a transform set again at the same time replaces it.
    // Times must come in rising order (the zoom writers set them so).
    void setTransform(const AffineTransform& transform, double time);
    // The transform in force at `time`: the last one set at or before it, the identity before
    // the first.
    AffineTransform transformAt(double time) const;

    const std::vector<Step>& steps() const { return m_steps; }
    std::size_t count() const { return m_steps.size(); }

private:
    std::vector<Step> m_steps;
};

} // namespace qv
