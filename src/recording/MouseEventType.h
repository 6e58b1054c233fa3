#pragma once
// The kinds of mouse event the live overlays tell apart, numbered as the recorder's metadata
// and its overlays have always numbered them (left down 1 … other dragged 27). The pointer
// monitor's events map onto these: buttons 1, 3 and 2/8+ are left, right and other; a move
// with a button held is that button's drag; buttons 4–7 scroll.

namespace qv {

enum class MouseEventType {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
};

} // namespace qv
