#pragma once
// The smart click-zoom rule: the pointer positions of the last eight seconds on the recording
// timeline, and the decision whether a left click zooms, from how still the pointer stayed on
// the clicked spot, how fast it moved before and after, and how long ago and how far away the
// last accepted zoom was. Positions are top-left normalised to the captured area.
// Thread: main (the cursor feeds, the click handler and its delayed decision).

#include "platform/core/Geometry.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace qv {

class SmartClickZoom {
public:
    struct Sample {
        double timestamp = 0;
        platform::Point positionTL;
    };
    struct Decision {
        bool accept = false;
        double confidence = 0;
        double duration = 0;
    };

    static constexpr double kDecisionDelay = 0.24;
    static constexpr double kSampleWindow = 8.0;
    static constexpr std::size_t kMaxSamples = 16000;

    // Adds a sample and drops those older than the window (or beyond the cap).
    void addSample(double timestamp, platform::Point positionTL);
    const std::deque<Sample>& samples() const { return m_samples; }

    Decision decide(
        double clickTimestamp, platform::Point clickPositionTL, double configuredDuration) const;
    // An accepted click is the reference of the next decisions' spacing rules.
    void noteAccepted(double clickTimestamp, platform::Point positionTL);
    void reset();

    // Normalised units per second over neighbouring samples; pairs too close in time add nothing.
    static double averageCursorSpeed(const std::vector<Sample>& samples);

private:
    std::deque<Sample> m_samples;
    std::optional<double> m_lastAcceptedTime;
    std::optional<platform::Point> m_lastAcceptedPositionTL;
};

} // namespace qv
