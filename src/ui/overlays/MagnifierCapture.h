#pragma once
// The picture under the magnifier: the 134 x 116 points around the pointer as the screen shows
// them without any window of this application, composed by the screen grabber (the windows
// beneath ours read from their own pixmaps). Only that area is read, never the whole desktop.
// Where the area runs off the screen, the missing part stays transparent.
// The reads take round trips to the X server, which a loaded machine stretches: they run on a
// thread of their own ("magnifier-grab"), so the pointer's windows never wait for them. One
// read at a time; a request made while one runs replaces any other waiting, so the picture
// always catches up with the latest place. Pictures come back through the main event loop.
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

namespace qv::platform {
class ScreenGrabber;
}

namespace qv::ui {

class MagnifierCapture {
public:
    static constexpr int kWidth = 134;
    static constexpr int kHeight = 116;

    // Hears each picture with the pointer it was asked for; a read that failed brings nothing.
    using Delivery = std::function<void(QImage picture, platform::Point pointer)>;

    explicit MagnifierCapture(Delivery delivered);
    ~MagnifierCapture();
    MagnifierCapture(const MagnifierCapture&) = delete;
    MagnifierCapture& operator=(const MagnifierCapture&) = delete;

    // Asks for the area centred on `pointer` (global points, origin at the primary display's
    // bottom left); the picture comes later, through the delivery.
    void request(platform::Point pointer);
    // Drops the request waiting and any picture not yet delivered (the magnifier went away).
    void cancel();

    // The area in the server's top-left coordinates, before clipping to the screen.
    static QRect area(platform::Point pointer, const QRect& primary);

private:
    struct Request {
        platform::Point pointer;
        QRect screen; // the whole desktop, top-left coordinates
        QRect primary; // the primary display, for the pointer's flip
        uint64_t generation = 0;
    };
    void run();
    std::optional<QImage> read(const Request& request);

    Delivery m_delivered;
    // Deliveries run only while this lives (it lives on the requesting thread).
    QObject m_context;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_pending;
    uint64_t m_generation = 0;
    bool m_stopping = false;
    std::thread m_worker; // started with the first request
    // The worker's own.
    std::unique_ptr<platform::ScreenGrabber> m_grabber;
    QRect m_grabberScreen;
};

} // namespace qv::ui
