#pragma once
// Shows pictures in a window of ours through memory shared with the X server, on the toolkit's
// own connection but beside its backing store: in a toolkit window, or in a child window it makes
// itself over part of one (so the toolkit sees no native child, which would turn the widgets
// around it into windows too). Before painting a region it has already sent,
// Qt's backing store waits for a round trip to the server, so that it never writes where the
// server may still read; on a busy machine that wait stretches to several milliseconds. Here
// two buffers take turns: the next picture is drawn in the one the server has finished with
// (it tells so with a completion event), and only when both are still being read does drawing
// wait for the server.
// Thread: main (the toolkit's connection and its native event filters).

#include <QAbstractNativeEventFilter>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

struct xcb_connection_t;

namespace qv::platform {

class ShmSegment;

class WindowPresenter : public QAbstractNativeEventFilter {
public:
    // Pixels for one picture: 32 bits each, blue in the lowest byte (Qt's ARGB32 layouts);
    // the alpha byte counts at depth 32 only, premultiplied.
    struct Buffer {
        uint8_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        int bytesPerLine = 0;
        int index = 0; // which of the buffers (they take turns, and keep their memory)
    };

    // For an X window of this process: null off X11, without shared memory, or for a window
    // whose pixels are not 8-bit red, green and blue in 32 bits.
    static std::unique_ptr<WindowPresenter> create(uint32_t window);
    // Makes an unmapped child window of `parent` with its pixels, input going through to the
    // parent, and shows pictures there; null where create() would be. `exposed` runs when part of
    // it needs its picture again (mapped, uncovered).
    static std::unique_ptr<WindowPresenter> createChild(
        uint32_t parent, std::function<void()> exposed);
    ~WindowPresenter() override;
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    uint32_t window() const { return m_window; }
    // The window a child window was made in (0 for create()).
    uint32_t parent() const { return m_parent; }
    // False once the window was destroyed under us (its parent went away).
    bool alive() const { return !m_destroyed; }
    // A child window's place in its parent, in pixels; sent only when it changes.
    void place(int x, int y, int width, int height);
    void setMapped(bool mapped);
    bool mapped() const { return m_mapped; }
    // Depth 32: the alpha byte is the window's translucency.
    bool hasAlpha() const { return m_depth == 32; }

    // A buffer of width x height pixels the server no longer reads, holding whatever an earlier
    // picture left there. No pixels when no memory could be shared at that size.
    Buffer nextBuffer(int width, int height);
    // Shows the buffer nextBuffer gave last at the window's top left. Without `flush` the
    // request waits in the toolkit's connection for its next write (flushWindowRequests()),
    // so that what follows it (a move of the window) goes out and comes back answered together
    // with it.
    void present(bool flush = true);
    // How many times a buffer had to wait for the server (tests).
    int waits() const { return m_waits; }
    // How many buffers the server may still be reading (tests).
    int buffersInUse() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Slot {
        std::unique_ptr<ShmSegment> segment;
        int width = 0;
        int height = 0;
        bool reading = false; // the server may still read it
        uint16_t sequence = 0; // of the put it reads for
    };

    WindowPresenter(
        xcb_connection_t* connection, uint32_t window, int depth, uint8_t completionEvent);
    // The window this event is about, for the events a child window selects (0 for others).
    static uint32_t structureEventWindow(const void* message);

    xcb_connection_t* m_connection; // the toolkit's
    uint32_t m_window;
    int m_depth;
    uint8_t m_completionEvent;
    uint32_t m_parent = 0; // set for a child window of ours
    std::function<void()> m_exposed;
    bool m_mapped = false;
    bool m_destroyed = false;
    std::array<int, 4> m_placed { 0, 0, 1, 1 };
    uint32_t m_gc = 0;
    std::array<Slot, 2> m_slots;
    int m_current = -1; // the slot nextBuffer gave last
    int m_waits = 0;
};

} // namespace qv::platform
