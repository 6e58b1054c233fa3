#pragma once
// One point in time that may deserve a zoom: a click or a recorded zoom event, with the
// confidence that boosts raise and the span of time that supports it. A plain value: any thread.

#include "metadata/AttentionKind.h"
#include "platform/core/Geometry.h"

#include <string>
#include <vector>

namespace qv {

struct AttentionMoment {
    double timestamp = 0;
    platform::Point focus;
    AttentionKind kind = AttentionKind::click;
    double confidence = 0;
    double durationHint = 0;
    double supportStart = 0;
    double supportEnd = 0;
    bool isExplicit = false;
    std::vector<std::string> reasons;

    bool operator==(const AttentionMoment&) const = default;
};

} // namespace qv
