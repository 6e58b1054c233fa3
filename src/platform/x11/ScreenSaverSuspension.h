#pragma once
// Holds the X server's own screen saver off while the object lives: the MIT-SCREEN-SAVER
// extension's suspend, which also keeps DPMS from turning the display off. For sessions whose
// desktop offers no screen-saver service to inhibit (a plain window manager, the X server
// alone). The suspension belongs to a connection of its own; the server ends it when that
// connection closes, so a process that dies never leaves the screen saver held.
// Thread: any; each object on one thread at a time.

#include <memory>
#include <string>

namespace qv::platform {

class X11Connection;

class ScreenSaverSuspension {
public:
    // Suspends the screen saver of the display ($DISPLAY when empty) and ends one that already
    // runs; none, with a warning, when the server can't be reached or lacks the extension.
    static std::unique_ptr<ScreenSaverSuspension> begin(const std::string& displayName = {});
    // Resumes the screen saver; the server has it back when this returns.
    ~ScreenSaverSuspension();
    ScreenSaverSuspension(const ScreenSaverSuspension&) = delete;
    ScreenSaverSuspension& operator=(const ScreenSaverSuspension&) = delete;

private:
    explicit ScreenSaverSuspension(std::unique_ptr<X11Connection> connection);

    std::unique_ptr<X11Connection> m_connection;
};

} // namespace qv::platform
