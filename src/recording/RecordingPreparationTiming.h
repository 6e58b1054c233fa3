#pragma once
// One finished step of the engine preparation: its name, the milliseconds since the step
// before it (or since the preparation began) and since the preparation began. A plain value.

#include <string>

namespace qv {

struct RecordingPreparationTiming {
    std::string name;
    double deltaMs = 0;
    double totalMs = 0;
    bool operator==(const RecordingPreparationTiming&) const = default;
};

} // namespace qv
