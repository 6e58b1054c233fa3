/*
 * Gives a recording state its display text and its equality. Both switch on the kind, and equality
 * goes on to the payload only when the kinds match.
 */
#include "model/RecordingState.h"

namespace qv {

std::string_view RecordingState::displayName() const
{
    switch (kind()) {
    case Kind::idle:
        return "Idle";
    case Kind::preparing:
        return "Preparing...";
    case Kind::ready:
        return "Ready";
    case Kind::recording:
        return "Recording";
    case Kind::paused:
        return "Paused";
    case Kind::finalizing:
        return "Finalizing...";
    case Kind::completed:
        return "Completed";
    case Kind::failed:
        return "Failed";
    }
    return {};
}

bool operator==(const RecordingState& a, const RecordingState& b)
{
    if (a.kind() != b.kind())
        return false;
    using S = RecordingState;
    // The kinds are equal here, so as() yields non-null for both sides in each case below.
    switch (a.kind()) {
    case S::Kind::recording:
        return a.as<S::Recording>()->startTime == b.as<S::Recording>()->startTime;
    case S::Kind::paused: {
        const auto& x = *a.as<S::Paused>();
        const auto& y = *b.as<S::Paused>();
        return x.pauseTime == y.pauseTime && x.elapsed == y.elapsed;
    }
    case S::Kind::completed:
        return a.as<S::Completed>()->fileURL == b.as<S::Completed>()->fileURL;
    case S::Kind::failed:
        return a.as<S::Failed>()->error.localizedDescription()
            == b.as<S::Failed>()->error.localizedDescription();
    // Idle, preparing, ready and finalizing carry no data. A new case with a payload needs its own
    // branch, or differing values would compare equal.
    default:
        return true;
    }
}

} // namespace qv
