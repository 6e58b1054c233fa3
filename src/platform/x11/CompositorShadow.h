#pragma once
// Asks a compositing manager to draw no shadow of its own around a window of this process, which
// draws its own (or none): picom and compton draw one around every window they compose, a
// rectangle around the whole window, transparent margins and corners included, unless the
// top-level window they compose carries _COMPTON_SHADOW = 0 (CARDINAL, 32 bits). That top-level
// window is the window itself where no window manager takes it on, else the frame a manager put
// it in, so both are marked: the window before it is mapped, the frame once it shows.
// Thread: main (the toolkit's connection, so the mark goes out ahead of the toolkit's map).

#include <cstdint>

namespace qv::platform {

// Marks `window`. False, sending nothing, when the application does not run on X11.
bool refuseCompositorShadow(uint32_t window);
// Marks the top-level window holding `window` where a window manager framed it (a round trip
// or two to find it).
void refuseCompositorShadowOfFrame(uint32_t window);

} // namespace qv::platform
