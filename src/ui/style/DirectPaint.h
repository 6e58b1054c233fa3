#pragma once
// Paints a widget straight into its own X window through a WindowPresenter, past Qt's backing
// store and the round trip to the server that store makes before each paint of a region it has
// sent. The widget becomes a native window painted on screen; its paintEvent hands its drawing
// to paint(). Elsewhere (another platform, the offscreen tests, an X server without MIT-SHM, a
// window whose pixels the presenter cannot write, grab() and render()) the widget paints through
// Qt as usual.
// A widget using it keeps its background out of Qt's hands (WA_OpaquePaintEvent or
// WA_NoSystemBackground) and returns paintEngine() from here.
// Thread: main.

#include <QImage>

#include <array>
#include <functional>
#include <memory>

class QPainter;
class QPaintEngine;
class QWidget;

namespace qv::platform {
class WindowPresenter;
}

namespace qv::ui {

class DirectPaint {
public:
    // Marks `widget` to paint on screen when the application runs on X11.
    explicit DirectPaint(QWidget& widget);
    ~DirectPaint();
    DirectPaint(const DirectPaint&) = delete;
    DirectPaint& operator=(const DirectPaint&) = delete;

    // Whether the widget paints on screen through here.
    bool active() const;
    // For the widget's paintEngine(): none while it paints on screen (Qt asks nothing of it).
    QPaintEngine* paintEngine() const;
    // From the widget's paintEvent: draws the whole widget with `draw` into its window. False
    // when the widget is to paint as usual (this paint is redirected by grab() or render(), or
    // the window cannot be written: then the widget paints through Qt from now on).
    // With `flush` false the picture waits in the connection for its next write (see
    // WindowPresenter).
    bool paint(const std::function<void(QPainter&)>& draw, bool flush = true);
    // How many paints waited for the server to read an earlier one (tests).
    int waits() const;
    // How many of its buffers the server may still be reading (tests).
    int buffersInUse() const;
    // Whether this paint of `widget` goes into a pixmap (grab(), render()), not the screen.
    static bool isRedirected(const QWidget& widget);
    // Whether this paint of a widget that is not painted on screen goes into its window's
    // backing store, on its way to the screen: Qt redirects that paint to the store as grab()
    // and render() redirect theirs to a pixmap.
    static bool paintsIntoBackingStore(const QWidget& widget);
    // The pictures over a presenter's buffers, kept from one paint to the next: each keeps the
    // paint engine Qt makes for it at its first paint.
    using Pictures = std::array<QImage, 2>;
    // Draws a picture of width x height pixels at `ratio` pixels a point with `draw` and shows
    // it; false when no buffer could be had.
    static bool drawAndPresent(platform::WindowPresenter& presenter, Pictures& pictures, int width,
        int height, double ratio, const std::function<void(QPainter&)>& draw, bool flush = true);

private:
    QWidget& m_widget;
    bool m_active = false;
    std::unique_ptr<platform::WindowPresenter> m_presenter;
    Pictures m_pictures;
};

} // namespace qv::ui
