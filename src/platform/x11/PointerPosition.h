#pragma once
// Where the pointer is, in the root's pixels (top-left origin), and whether its left button is
// down, asked on the toolkit's own connection: the toolkit hands its widgets the pointer in whole
// points, which on a scaled desktop (1.5 pixels a point) lose the pixel it lies on, and its
// events may come after the server has moved on.
// Thread: main (the toolkit's connection).

#include "platform/core/Geometry.h"

#include <optional>

namespace qv::platform {

// None when the application does not run on X11 or the server gives no answer.
std::optional<Point> pointerPosition();
// Whether the server has the left button down now, asked where a window manager runs; none as
// above, or without a window manager.
std::optional<bool> leftButtonHeldUnderWindowManager();

} // namespace qv::platform
