#pragma once
// Included by the window tests that need the X server: asks Qt for it (when a display is there)
// before the shared main makes the application object; without one they stay offscreen and skip.
// Internal to each file that includes it, so that its start-up side effect is never left out.

#include <cstdlib>

namespace qv::test {

[[maybe_unused]] static const bool kUseX11 = [] {
    if (std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}();

} // namespace qv::test
