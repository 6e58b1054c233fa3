#pragma once
// The picture under the magnifier: the 134 x 116 points around the pointer as the screen shows
// them without any window of this application, composed by the screen grabber (the windows
// beneath ours read from their own pixmaps). Where the area runs off the screen, the missing
// part stays transparent; a picture read whole comes as opaque RGB32. The picture holds the
// screen's pixels (scale times the points on a scaled desktop), its device pixel ratio the
// scale, so it shows at its size in points with every pixel kept.
// The reads take round trips to the X server, which a loaded machine stretches: they run on a
// thread of their own ("magnifier-grab"), so the pointer's windows never wait for them. One
// read at a time; a request made while one runs replaces any other waiting, so the picture
// always catches up with the latest place. Those pictures come back through the main event
// loop.
// Most moves need no read: a read takes a margin around the area, and while the screen change
// tracker tells of no change there (nor of a window of ours that read's window list did not yet
// leave out), the next places are cut from it and handed over at once, within the request.
// Thread: requests and deliveries on the thread that made it (main); reads on its worker.

#include "platform/core/Geometry.h"

#include <QImage>
#include <QObject>
#include <QRect>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qv::platform {
class ScreenChangeTracker;
class ScreenGrabber;
} // namespace qv::platform

namespace qv::ui {

class MagnifierCapture {
public:
    static constexpr int kWidth = 134;
    static constexpr int kHeight = 116;
    // What a read takes around the area on each side, so a moving pointer finds its next
    // places in it.
    static constexpr int kMargin = 64;

    // Hears each picture with the pointer it was asked for; a read that failed brings nothing.
    using Delivery = std::function<void(QImage picture, platform::Point pointer)>;

    explicit MagnifierCapture(Delivery delivered);
    ~MagnifierCapture();
    MagnifierCapture(const MagnifierCapture&) = delete;
    MagnifierCapture& operator=(const MagnifierCapture&) = delete;

    // Asks for the area centred on `pointer` (the server's pixels, from the bottom left of
    // `origin`, a display in the server's pixels, else of Qt's primary screen); the picture
    // comes now, cut from the last read, or later through the delivery.
    void request(platform::Point pointer, std::optional<QRect> origin = std::nullopt);
    // Drops the request waiting, any picture not yet delivered and the last read (the
    // magnifier went away).
    void cancel();
    // How many reads were asked of the worker (tests: an unchanged screen is not read again).
    int readCount() const { return m_readCount; }

    // The area in the server's top-left pixels at `scale` pixels a point, before clipping to
    // the screen.
    static QRect area(platform::Point pointer, const QRect& primary, double scale = 1.0);

private:
    struct Request {
        platform::Point pointer;
        QRect screen; // the whole desktop, top-left coordinates
        QRect primary; // the display global points start from, for the pointer's flip
        double scale = 1.0; // pixels a point of the screen under the pointer
        uint64_t generation = 0;
        std::shared_ptr<platform::ScreenChangeTracker> tracker; // none: no margin, no cache
        uint64_t mark = 0; // the tracker's mark made for it
    };
    // A read: `region` (top-left coordinates) of which `covered` holds the screen's pixels.
    struct Read {
        QImage image;
        QRect region;
        QRect covered;
        QRect screen;
        std::vector<uint32_t> leftOut;
    };
    void run();
    std::optional<Read> read(const Request& request);
    void received(
        Read read, platform::Point pointer, const QRect& wanted, double scale, bool latest);
    static QImage cut(const Read& read, const QRect& wanted, double scale);

    Delivery m_delivered;
    // Deliveries run only while this lives (it lives on the requesting thread).
    QObject m_context;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_pending;
    uint64_t m_generation = 0;
    bool m_stopping = false;
    std::thread m_worker; // started with the first request
    // The requesting thread's own.
    std::shared_ptr<platform::ScreenChangeTracker> m_tracker;
    bool m_trackerFailed = false;
    uint64_t m_marks = 0;
    std::optional<Read> m_cache;
    int m_readCount = 0;
    // The worker's own.
    std::unique_ptr<platform::ScreenGrabber> m_grabber;
    QRect m_grabberScreen;
};

} // namespace qv::ui
