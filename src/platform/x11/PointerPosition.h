#pragma once
// Where the pointer is, in the root's pixels (top-left origin), asked on the toolkit's own
// connection: the toolkit hands its widgets the pointer in whole points, which on a scaled
// desktop (1.5 pixels a point) lose the pixel it lies on.
// Thread: main (the toolkit's connection).

#include "platform/core/Geometry.h"

#include <optional>

namespace qv::platform {

// None when the application does not run on X11 or the server gives no answer.
std::optional<Point> pointerPosition();

} // namespace qv::platform
