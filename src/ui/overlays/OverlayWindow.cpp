#include "ui/overlays/OverlayWindow.h"

#include "platform/x11/WindowMove.h"
#include "ui/overlays/OverlayGeometry.h"
#include "ui/style/CaptureExclusion.h"
#include "ui/style/DevicePixels.h"
#include "ui/style/WindowShadow.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <utility>
#include <vector>

namespace qv::ui {
namespace {

// How long a window moved past Qt stays still before Qt is told its place.
constexpr int kRestMilliseconds = 200;

// The batches open now, and whether a request waits for the end of the outermost one.
int batchDepth = 0;
bool batchQueued = false;

} // namespace

OverlayWindow::OverlayWindow(
    const QString& title, const platform::Rect& frame, int level, bool shaped)
    : QWidget(nullptr,
        Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint
            | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus
            | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
    , m_level(level)
    , m_shaped(shaped)
{
    // What a recording shows of ours: the only windows of the application in its pictures.
    CaptureExclusion::showInCaptures(*this);
    setWindowTitle(title);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A compositor's shadow would box the pointer's drawings in, in the recording too.
    WindowShadow::refuseCompositorShadow(*this);
    setFocusPolicy(Qt::NoFocus);
    m_animation.setInterval(16);
    connect(&m_animation, &QTimer::timeout, this, [this] { tick(); });
    m_rest.setSingleShot(true);
    m_rest.setInterval(kRestMilliseconds);
    connect(&m_rest, &QTimer::timeout, this, [this] { settle(); });
    if (QGuiApplication::platformName() == "xcb")
        m_echoFilter = platform::ConfigureEchoFilter::instance();
    setFrame(frame);
}

OverlayWindow::~OverlayWindow()
{
    if (m_echoFilter && testAttribute(Qt::WA_WState_Created))
        m_echoFilter->forget(static_cast<uint32_t>(winId()));
}

void OverlayWindow::setContent(std::unique_ptr<OverlayView> view)
{
    // A still picture replaced by the same still picture: nothing on screen changes.
    const bool same = view && m_view && !m_animation.isActive() && !view->isAnimatingAt(0)
        && view->drawsSameAs(*m_view);
    m_view = std::move(view);
    if (m_view)
        m_view->setRedrawRequest([this] { redraw(); });
    m_clock.start();
    if (same)
        return;
    if (m_view && m_view->isAnimatingAt(0))
        m_animation.start();
    else
        m_animation.stop();
    redraw();
}

double OverlayWindow::contentSeconds() const
{
    return m_clock.isValid() ? m_clock.nsecsElapsed() / 1e9 : 0.0;
}

void OverlayWindow::setFrame(const platform::Rect& frame)
{
    const bool resized = frame.size() != m_frame.size();
    m_frame = frame;
    // The frame is the server's pixels; Qt places the window in its own units.
    const QRect placed = DevicePixels::toLogical(
        OverlayGeometry::toScreen(frame, m_origin.value_or(DevicePixels::primaryPixelFrame())))
                             .toRect();
    if (!moveDirectly(placed)) {
        setGeometry(placed);
        // Qt sends the place now, or when the window shows.
        m_placed = placed;
        m_unsettled = false;
        m_rest.stop();
        if (m_echoFilter) {
            // Only a report that changes nothing for Qt is dropped: on a scaled screen or a
            // move to another screen Qt hears of it as before.
            if (devicePixelRatioF() == 1.0
                && QGuiApplication::screenAt(placed.center()) == screen())
                expectEcho(placed);
            else
                m_echoFilter->forget(static_cast<uint32_t>(winId()));
        }
    }
    if (resized)
        redraw();
}

bool OverlayWindow::moveDirectly(const QRect& placed)
{
    if (!m_echoFilter || devicePixelRatioF() != 1.0 || !windowHandle())
        return false;
    // A place Qt already holds would be skipped by Qt as no move at all, wherever the window
    // went past it since: it is sent here. Otherwise only a window on screen that keeps its
    // size and screen moves past Qt.
    const bool known = placed == geometry() || placed == windowHandle()->geometry();
    if (!known
        && (!isVisible() || placed.size() != size()
            || QGuiApplication::screenAt(placed.center()) != screen()))
        return false;
    if (placed == m_placed)
        return true;
    if (!platform::moveWindow(static_cast<uint32_t>(winId()), placed.x(), placed.y()))
        return false;
    m_placed = placed;
    expectEcho(placed);
    if (known) {
        // A hidden window's own idea of its place may differ from its native window's.
        setGeometry(placed);
        m_unsettled = false;
        m_rest.stop();
    } else {
        m_unsettled = true;
        m_rest.start();
    }
    Batch::queued();
    return true;
}

void OverlayWindow::settle()
{
    m_rest.stop();
    if (!std::exchange(m_unsettled, false))
        return;
    // Qt sends the place once more (the server has it: nothing changes there) and holds it;
    // the native window first, which a hidden widget's move would not reach.
    if (auto* handle = windowHandle())
        handle->setGeometry(m_placed);
    setGeometry(m_placed);
    if (m_echoFilter)
        expectEcho(m_placed);
}

void OverlayWindow::expectEcho(const QRect& placed)
{
    m_echoFilter->expect(static_cast<uint32_t>(winId()),
        { placed.x(), placed.y(), placed.width(), placed.height() });
}

QImage OverlayWindow::render() const
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (m_view) {
        QPainter painter(&image);
        m_view->paint(painter, QRectF(rect()), contentSeconds());
    }
    return image;
}

void OverlayWindow::paintEvent(QPaintEvent*)
{
    if (m_direct.paint([this](QPainter& painter) { draw(painter, true); }))
        return;
    QPainter painter(this);
    draw(painter, false);
}

void OverlayWindow::draw(QPainter& painter, bool direct)
{
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The drawn picture has one pixel a point; a scaled screen gets the view drawn afresh.
    // A view that covers every pixel (the magnifier) draws straight into the window's own
    // buffer, with no picture of the window's between: one pass over its pixels a move.
    const bool opaque = m_view && m_view->isOpaqueIn(QSizeF(size()));
    if (devicePixelRatioF() == 1.0 && direct && m_pictureStale && opaque) {
        m_view->paint(painter, QRectF(rect()), contentSeconds());
        return;
    }
    // A shaped window shows its solid picture whatever the scale, as its shape was made from it;
    // an opaque view's shape is the whole window, so a scaled screen gets it drawn afresh at its
    // own pixels (the magnifier's picture pixel for pixel).
    if ((devicePixelRatioF() == 1.0 || (m_shaped && !opaque)) && picture().size() == size()) {
        painter.drawImage(0, 0, m_picture);
        return;
    }
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_view)
        m_view->paint(painter, QRectF(rect()), contentSeconds());
}

QPaintEngine* OverlayWindow::paintEngine() const
{
    return m_direct.active() ? m_direct.paintEngine() : QWidget::paintEngine();
}

void OverlayWindow::redraw()
{
    m_pictureStale = true;
    ++m_pictureCount;
    reshape();
    // A window on screen through its own buffers shows the picture now: a posted paint would
    // wait for the next turn of the event loop and wake the main thread twice more.
    if (m_direct.active() && isVisible()) {
        if (m_direct.paint([this](QPainter& painter) { draw(painter, true); }, false)) {
            Batch::queued();
            return;
        }
    }
    update();
}

OverlayWindow::Batch::Batch()
{
    ++batchDepth;
}

OverlayWindow::Batch::~Batch()
{
    if (--batchDepth == 0 && std::exchange(batchQueued, false))
        platform::flushWindowRequests();
}

void OverlayWindow::Batch::queued()
{
    if (batchDepth > 0)
        batchQueued = true;
    else
        platform::flushWindowRequests();
}

const QImage& OverlayWindow::picture()
{
    if (m_pictureStale) {
        // Drawn into the last picture's pixels when the size holds: no new buffer a move.
        if (m_picture.size() != size() || !m_picture.isDetached())
            m_picture = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        if (!m_view || !m_view->isOpaqueIn(QSizeF(size())))
            m_picture.fill(Qt::transparent);
        if (m_view) {
            QPainter painter(&m_picture);
            m_view->paint(painter, QRectF(rect()), contentSeconds());
        }
        if (m_shaped && m_view && !m_view->isOpaqueIn(QSizeF(size())))
            solidify(m_picture);
        m_pictureStale = false;
    }
    return m_picture;
}

void OverlayWindow::solidify(QImage& picture)
{
    // Where nothing composites, the server shows a translucent pixel's premultiplied colour as
    // it stands, darker the fainter it is. Each pixel drawn at least kSolidAlpha opaque shows
    // as it would blended over white: never darker than over whatever lies beneath (a ring
    // of black at 0.3 is a light grey, not black); fainter ones (soft edges, glows, shadows)
    // are left out of the shape. Premultiplied, that is adding the part of white let through.
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = line[x];
            const unsigned alpha = qAlpha(pixel);
            if (alpha == 255)
                continue;
            const unsigned through = 255 - alpha;
            line[x] = alpha < kSolidAlpha
                ? 0
                : qRgb(int(qRed(pixel) + through), int(qGreen(pixel) + through),
                    int(qBlue(pixel) + through));
        }
    }
}

void OverlayWindow::reshape()
{
    if (!m_shaped)
        return;
    // A view that covers the window with opaque pixels (the magnifier, at every move) shapes
    // it to its whole square without the picture being drawn.
    if (m_view && m_view->isOpaqueIn(QSizeF(size()))) {
        if (m_shapeSize == size() && m_shapeBits.empty())
            return;
        m_shapeBits.clear();
        m_shapeSize = size();
        setMask(QRegion(rect()));
        return;
    }
    const QImage& shown = picture();
    // Every pixel the picture keeps belongs to the window.
    const int width = shown.width();
    const int height = shown.height();
    const int stride = (width + 31) / 32 * 4;
    std::vector<uchar> bits(static_cast<size_t>(stride) * height);
    bool any = false;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        uchar* out = bits.data() + static_cast<size_t>(y) * stride;
        // Eight pixels a byte without branches, which the compiler turns into vector code:
        // a magnifier's whole picture is read for every move.
        const int whole = width & ~7;
        for (int x = 0; x < whole; x += 8) {
            unsigned byte = 0;
            for (int k = 0; k < 8; ++k)
                byte |= unsigned((line[x + k] >> 24) != 0) << k;
            out[x >> 3] = uchar(byte);
            any |= byte != 0;
        }
        for (int x = whole; x < width; ++x)
            if (qAlpha(line[x]) != 0) {
                out[x >> 3] |= uchar(1u << (x & 7));
                any = true;
            }
    }
    // A new picture often keeps the shape (another colour, the same ring).
    if (m_shapeSize == shown.size() && bits == m_shapeBits)
        return;
    m_shapeBits = std::move(bits);
    m_shapeSize = shown.size();
    // An empty region would clear the shape and show the whole square: shape it to a point
    // outside instead.
    if (!any) {
        setMask(QRegion(-1, -1, 1, 1));
        return;
    }
    QImage mono(m_shapeBits.data(), width, height, stride, QImage::Format_MonoLSB);
    mono.setColorTable({ QColor(Qt::color0).rgb(), QColor(Qt::color1).rgb() });
    setMask(QRegion(QBitmap::fromImage(mono)));
}

void OverlayWindow::tick()
{
    if (!m_view || !m_view->isAnimatingAt(contentSeconds()))
        m_animation.stop();
    redraw();
}

} // namespace qv::ui
