#pragma once
// One of the live overlay's small windows: frameless, passed over by the window manager
// (override-redirect), click-through, never focused, showing one OverlayView at a time.
// Without a compositing manager a translucent window would cover its whole square, and its
// faint pixels would show dark: the window is shaped to the pixels its view draws at least a
// quarter opaque, which show opaque as they would blended over white (never darker than over
// what lies beneath); the shape follows every new picture. The
// picture is drawn once for the shape and the screen, and a new view that draws what the old
// one drew leaves picture, shape and screen alone, so a window that only follows the pointer
// costs the server a move and nothing else.
// Thread: main.

#include "platform/core/Geometry.h"
#include "platform/x11/ConfigureEchoFilter.h"
#include "ui/overlays/OverlayView.h"
#include "ui/style/DirectPaint.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace qv::ui {

class OverlayWindow : public QWidget {
public:
    // Levels as the desktop stacks them: higher ones stay above lower ones.
    static constexpr int kFloatingLevel = 3;
    static constexpr int kScreenSaverLevel = 1000;

    // The least opacity (of 255) a shaped window shows a drawn pixel at, then opaque.
    static constexpr int kSolidAlpha = 64;

    // `frame` is in the server's pixels, measured from the bottom left of the primary display
    // (or of the display setOriginFrame() names), y upwards; Qt gets it in its own units.
    OverlayWindow(const QString& title, const platform::Rect& frame, int level, bool shaped);
    ~OverlayWindow() override;

    int level() const { return m_level; }
    // While one lives, the new pictures and moves of every overlay window wait in the connection
    // and go out at the end of the outermost one, in one write: the server takes the pointer's
    // move and the magnifier's picture and move together, and this application's event reader
    // wakes once for their reports instead of once for each.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // A request of an overlay window waits in the connection: it leaves at the outermost
        // batch's end, or now when no batch is open.
        static void queued();
    };

    // Replaces the content; its time starts now.
    void setContent(std::unique_ptr<OverlayView> view);
    // How many new pictures the window took (tests: a move alone takes none).
    int pictureCount() const { return m_pictureCount; }
    OverlayView* content() const { return m_view.get(); }
    double contentSeconds() const;
    // Bottom-left global frame, as given. A window on screen that keeps its size moves past
    // Qt (whose every move sets a property, flushes and is reported back twice); Qt hears of
    // the new place once the window rests, so geometry() may lag behind it meanwhile, while
    // frame() never does.
    void setFrame(const platform::Rect& frame);
    platform::Rect frame() const { return m_frame; }
    // The display (the server's pixels) the frames are measured from, from the next
    // setFrame() on; none: Qt's primary screen.
    void setOriginFrame(const std::optional<QRect>& origin) { m_origin = origin; }

    // The current picture at the window's size (tests, and the shape).
    QImage render() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QPaintEngine* paintEngine() const override;

private:
    // The content changed: draw it again, shape the window to it and show it.
    void redraw();
    const QImage& picture();
    // The whole window; `direct` when into the window's own buffer (every pixel to be set).
    void draw(QPainter& painter, bool direct);
    void reshape();
    // A shaped window's picture: faint pixels gone, the others opaque, blended over white.
    static void solidify(QImage& picture);
    void tick();
    // Moves the window without Qt where the server's pixels are Qt's; false where Qt must.
    bool moveDirectly(const QRect& placed);
    // Tells Qt the place the window was moved to past it.
    void settle();
    // The server's report of `placed` (asked for now) is kept from Qt.
    void expectEcho(const QRect& placed);

    int m_level;
    bool m_shaped;
    // On X11: told each place Qt gives the window, so the server's echo of it costs nothing.
    platform::ConfigureEchoFilter* m_echoFilter = nullptr;
    platform::Rect m_frame;
    std::optional<QRect> m_origin;
    std::unique_ptr<OverlayView> m_view;
    // The content at the window's size, drawn when first needed after a change.
    QImage m_picture;
    bool m_pictureStale = true;
    int m_pictureCount = 0;
    // The shape last set (one bit a pixel, rows of whole 32-bit words), to skip an unchanged one.
    std::vector<uchar> m_shapeBits;
    QSize m_shapeSize { -1, -1 };
    QElapsedTimer m_clock;
    QTimer m_animation;
    // Paints into the window itself: a picture a move without waiting on the server.
    DirectPaint m_direct { *this };
    // Where the server has the window (toolkit coordinates), and whether Qt knows another place.
    QRect m_placed;
    bool m_unsettled = false;
    QTimer m_rest;
};

} // namespace qv::ui
