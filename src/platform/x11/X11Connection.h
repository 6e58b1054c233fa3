#pragma once
// One connection to the X server with the atoms and extensions the capture layer uses.
// A connection belongs to one thread at a time: the content provider opens its own for each
// load, a capture stream opens one for its capture thread and one for its window-list thread. XCB
// handles stay inside the .cpp files; callers see plain ids.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct xcb_connection_t;
struct xcb_screen_t;

namespace qv::platform {

// The X server could not be reached or refused a request we depend on.
class X11Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class X11Connection {
public:
    // Connects to $DISPLAY (or the given display name); throws X11Error when that fails.
    explicit X11Connection(const std::string& displayName = {});
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* raw() const { return m_connection; }
    xcb_screen_t* screen() const { return m_screen; }
    // The display's screen this connection works on (the ".N" of the display name).
    int screenNumber() const { return m_screenNumber; }
    uint32_t root() const;
    bool hasError() const;

    // Interned once per connection and remembered.
    uint32_t atom(const char* name);
    // Interns the names not known yet in one round trip, so later atom() calls need none.
    void internAtoms(const std::vector<const char*>& names);

    bool hasShm() const { return m_hasShm; }
    bool hasComposite() const { return m_hasComposite; }
    bool hasXFixes() const { return m_hasXFixes; }
    bool hasRandr() const { return m_hasRandr; }
    bool hasShape() const { return m_hasShape; }

    // Window properties. Empty when the property is missing or of another type.
    std::vector<uint32_t> cardinalsProperty(uint32_t window, uint32_t property, uint32_t type);
    std::optional<std::string> textProperty(uint32_t window, uint32_t property, uint32_t type);

    void flush();

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    int m_screenNumber = 0;
    struct Atoms;
    std::unique_ptr<Atoms> m_atoms;
    bool m_hasShm = false;
    bool m_hasComposite = false;
    bool m_hasXFixes = false;
    bool m_hasRandr = false;
    bool m_hasShape = false;
};

// xcb_connect, one call at a time in the process: it reads the X authority file through libXau,
// whose XauFileName keeps its result in a static buffer. Every connection of ours is opened
// through it; null display name means $DISPLAY.
xcb_connection_t* connectToXServer(const char* displayName, int* screenNumber);

// The property that marks a window as kept out of every capture (the floating recording
// panel). Set by the window's owner; the capture stream never shows such a window.
inline constexpr const char* kKeptOutOfCaptureAtom = "_QUORVANTELIS_KEEP_OUT_OF_CAPTURE";

// Marks or unmarks an X window of ours as kept out of captures.
void setWindowKeptOutOfCapture(X11Connection& connection, uint32_t window, bool keptOut);
// Whether an X window carries that mark, as the server has it (a round trip).
bool isWindowKeptOutOfCapture(X11Connection& connection, uint32_t window);

} // namespace qv::platform
