#pragma once
// Tells, without reading the screen, whether what other applications show may have changed in
// an area since a mark: X Damage on every top-level window of other clients (their drawing, also
// into the pixmaps of their own that the screen grabber redirects them to), the root's
// substructure (their windows mapped, moved, restacked, gone) and the desktop picture.
// Windows this process made through the toolkit's connection are left out: the overlay's own
// moves and pictures change nothing in a picture that leaves them out. Drawing on the root
// window itself is not followed. The events wait in the connection until a question reads them,
// so between questions the tracker costs nothing and wakes no thread. A change it cannot place
// counts as one everywhere.
// Thread: the owner's; sync() from any thread.

#include "platform/core/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::platform {

class ScreenChangeTracker {
public:
    // Connects to $DISPLAY; throws X11Error without a server or its Damage extension.
    ScreenChangeTracker();
    ~ScreenChangeTracker();
    ScreenChangeTracker(const ScreenChangeTracker&) = delete;
    ScreenChangeTracker& operator=(const ScreenChangeTracker&) = delete;

    // Forgets every change so far: changed() tells of later ones only.
    void mark();
    // Whether anything may have changed in `area` (server pixels, top-left origin) since the
    // last mark.
    bool changed(const Rect& area);
    // The top-level windows of the toolkit's connection that are mapped now, as far as the
    // events read so far tell.
    std::vector<uint32_t> ownWindowsShown();
    // Returns once the server has taken the last mark: a screen read asked for after this sees
    // every change that the mark forgot.
    void sync();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv::platform
