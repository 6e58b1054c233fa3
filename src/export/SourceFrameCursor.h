#pragma once
// The latest source frame at or before each output time, read from a movie as the planner asks
// for rising times; a time that goes back or jumps far ahead moves the reader there first.
// Nothing before the first frame, nothing from `end` on (a camera movie shorter than the screen
// shows no camera after its end).
//
// Thread: the planner's.

#include "platform/playback/AssetVideoReader.h"

#include <memory>
#include <optional>

namespace qv {

class SourceFrameCursor {
public:
    SourceFrameCursor(std::unique_ptr<platform::AssetVideoReader> reader, double end);

    std::shared_ptr<const platform::YuvFrame> frameAt(double time);
    // The reader's failure, if reading stopped on one.
    const std::optional<std::string>& error() const { return m_reader->error(); }

private:
    std::unique_ptr<platform::AssetVideoReader> m_reader;
    double m_end = 0;
    std::optional<platform::AssetVideoReader::Frame> m_current, m_next;
    bool m_ended = false;
    bool m_started = false;
};

} // namespace qv
