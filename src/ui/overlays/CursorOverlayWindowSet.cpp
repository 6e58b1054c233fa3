#include "ui/overlays/CursorOverlayWindowSet.h"

#include "model/Constants.h"
#include "platform/x11/Compositing.h"
#include "platform/x11/WindowMove.h"
#include "platform/x11/WindowStacking.h"
#include "ui/overlays/CustomCursorView.h"
#include "ui/overlays/MousePointerView.h"
#include "ui/overlays/OverlayGeometry.h"
#include "ui/overlays/OverlayWindow.h"
#include "ui/overlays/RippleEffectView.h"
#include "ui/overlays/ScreenMagnifierView.h"
#include "ui/style/DevicePixels.h"
#include "ui/style/FloatingWindow.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <utility>
#include <vector>

namespace qv::ui {
namespace {

bool needsShaping()
{
    return QGuiApplication::platformName() == "xcb" && !platform::hasCompositingManager();
}

bool isMoveOrDrag(MouseEventType type)
{
    return type == MouseEventType::mouseMoved || type == MouseEventType::leftMouseDragged
        || type == MouseEventType::rightMouseDragged || type == MouseEventType::otherMouseDragged;
}

// The shortest time between two updates that follow moves: three quarters of a refresh of the
// primary screen (60 Hz where it reports none).
qint64 moveIntervalNanoseconds()
{
    auto* screen = QGuiApplication::primaryScreen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    return static_cast<qint64>(0.75e9 / rate);
}

} // namespace

CursorOverlayWindowSet::CursorOverlayWindowSet(std::optional<bool> shaped)
    : m_shaped(shaped ? *shaped : needsShaping())
    , m_capture([this](QImage picture, platform::Point pointer) {
        showMagnifier(std::move(picture), pointer);
    })
{
    m_moveTimer.setSingleShot(true);
    m_moveTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_moveTimer, &QTimer::timeout, &m_context, [this] { applyPendingMove(); });
}

CursorOverlayWindowSet::~CursorOverlayWindowSet() = default;

OverlayWindow& CursorOverlayWindowSet::window(
    std::unique_ptr<OverlayWindow>& slot, const char* title, const platform::Rect& frame, int level)
{
    if (!slot) {
        slot = std::make_unique<OverlayWindow>(QString::fromUtf8(title), frame, level, m_shaped);
        slot->setOriginFrame(m_origin);
    }
    return *slot;
}

OverlayWindow& CursorOverlayWindowSet::pointerWindow()
{
    return window(m_pointer, Constants::WindowTitle::mousePointer.data(), { -70, -70, 70, 70 },
        OverlayWindow::kScreenSaverLevel);
}

OverlayWindow& CursorOverlayWindowSet::magnifierWindow()
{
    // Three times the area it magnifies.
    return window(m_magnifier, Constants::WindowTitle::screenMagnifier.data(),
        { -402, -402, MagnifierCapture::kWidth * 3.0, MagnifierCapture::kHeight * 3.0 },
        OverlayWindow::kFloatingLevel);
}

OverlayWindow& CursorOverlayWindowSet::rippleWindow()
{
    return window(m_ripple, "Ripple Effect", { -100, -100, kRippleSide, kRippleSide },
        OverlayWindow::kScreenSaverLevel);
}

void CursorOverlayWindowSet::setHighlightVisible(bool visible)
{
    m_highlightEnabled = visible;
    settingsChanged();
    if (!visible)
        pointerWindow().hide();
}

void CursorOverlayWindowSet::setMagnifierVisible(bool visible)
{
    m_magnifierEnabled = visible;
    settingsChanged();
    if (!visible)
        hideMagnifier();
}

void CursorOverlayWindowSet::configureCustomCursor(std::optional<CursorStyle> style, double size,
    bool enabled, bool scaleAnimation, bool rippleEffect, std::optional<CodableColor> rippleColor)
{
    // Shown from the next mouse event on.
    m_customCursorStyle = style;
    m_customCursorSize = size;
    m_useCustomCursor = enabled;
    m_enableScaleAnimation = scaleAnimation;
    m_enableRippleEffect = rippleEffect;
    if (rippleColor)
        m_rippleColor = *rippleColor;
    settingsChanged();
}

void CursorOverlayWindowSet::setGlobalOrigin(const platform::GlobalOrigin& origin)
{
    const platform::Rect& f = origin.frame();
    m_origin = QRect(static_cast<int>(f.x), static_cast<int>(f.y), static_cast<int>(f.width),
        static_cast<int>(f.height));
    for (OverlayWindow* w : { m_pointer.get(), m_magnifier.get(), m_ripple.get() })
        if (w)
            w->setOriginFrame(m_origin);
}

QRect CursorOverlayWindowSet::originFrame() const
{
    return m_origin ? *m_origin : DevicePixels::primaryPixelFrame();
}

double CursorOverlayWindowSet::pixelsPerPoint(platform::Point position) const
{
    return DevicePixels::scaleAtPixel(OverlayGeometry::toScreen(position, originFrame()).toPoint());
}

void CursorOverlayWindowSet::monitoringStarted()
{
    if ((m_highlightEnabled || m_useCustomCursor) && !m_hidden)
        updateMousePointer(std::nullopt,
            OverlayGeometry::fromScreen(DevicePixels::toPixels(QCursor::pos()), originFrame()),
            false);
}

void CursorOverlayWindowSet::monitoringStopped()
{
    // A move from before the stop must not bring a window back.
    m_pendingMove.reset();
    m_moveTimer.stop();
    settingsChanged();
    pointerWindow().hide();
    hideMagnifier();
    rippleWindow().hide();
}

void CursorOverlayWindowSet::setOverlaysHidden(bool hidden)
{
    m_hidden = hidden;
    settingsChanged();
    if (hidden) {
        pointerWindow().hide();
        hideMagnifier();
    }
}

void CursorOverlayWindowSet::mouseEvent(
    MouseEventType type, platform::Point position, bool isAnimating)
{
    const Update update { type, position, isAnimating };
    if (isMoveOrDrag(type)) {
        const qint64 wait = m_sinceUpdate.isValid()
            ? moveIntervalNanoseconds() - m_sinceUpdate.nsecsElapsed()
            : 0;
        if (wait > 0) {
            m_pendingMove = update;
            if (!m_moveTimer.isActive())
                m_moveTimer.start(static_cast<int>((wait + 999'999) / 1'000'000));
            return;
        }
    } else {
        // Anything else shows now, after the move it follows.
        applyPendingMove();
    }
    m_pendingMove.reset();
    m_moveTimer.stop();
    apply(update);
}

void CursorOverlayWindowSet::applyPendingMove()
{
    m_moveTimer.stop();
    if (auto pending = std::exchange(m_pendingMove, std::nullopt))
        apply(*pending);
}

void CursorOverlayWindowSet::apply(const Update& update)
{
    // The pointer's move first, then the magnifier's picture and move, all in one write.
    const OverlayWindow::Batch together;
    m_sinceUpdate.start();
    if (update.type != MouseEventType::scrollWheel)
        updateMousePointer(update.type, update.position, update.isAnimating);
    updateMagnifier(update.type, update.position);
}

void CursorOverlayWindowSet::settingsChanged()
{
    applyPendingMove();
    m_sinceUpdate.invalidate();
}

void CursorOverlayWindowSet::updateMousePointer(
    std::optional<MouseEventType> type, platform::Point position, bool isAnimating)
{
    OverlayWindow& w = pointerWindow();
    if (m_hidden || (!m_highlightEnabled && !m_useCustomCursor)) {
        w.hide();
        return;
    }
    std::unique_ptr<OverlayView> view;
    if (m_useCustomCursor && m_customCursorStyle)
        view = std::make_unique<CustomCursorView>(
            type, *m_customCursorStyle, m_customCursorSize, isAnimating, m_enableScaleAnimation);
    else
        view = std::make_unique<MousePointerView>(type);
    // The drawn cursor's window is twice its size, even when it shows the highlight; the sides
    // are points, the frame the server's pixels.
    const double side
        = (m_useCustomCursor ? 2 * m_customCursorSize : kHighlightSide) * pixelsPerPoint(position);
    const OverlayWindow::Batch pictureWithMove;
    w.setContent(std::move(view));
    place(w, OverlayGeometry::centredSquare(position, side));
}

void CursorOverlayWindowSet::updateMagnifier(MouseEventType type, platform::Point position)
{
    if (!m_magnifierEnabled || m_hidden) {
        hideMagnifier();
        return;
    }
    // Our windows are on the server before the magnifier's first read lists the windows it
    // leaves out, so none shows in a picture, its own included, from the first one on.
    if (!m_magnifierWindowsMade) {
        for (OverlayWindow* made : { &pointerWindow(), &magnifierWindow(), &rippleWindow() })
            made->winId();
        platform::syncWindowRequests();
        m_magnifierWindowsMade = true;
    }
    // The window moves when the picture of its new place is there; until then, and when a
    // read fails, it keeps its last place and picture.
    m_magnifierEvent = type;
    m_capture.request(position, originFrame());
}

void CursorOverlayWindowSet::showMagnifier(QImage picture, platform::Point position)
{
    if (!m_magnifierEnabled || m_hidden)
        return;
    OverlayWindow& w = magnifierWindow();
    // Three times the picture's pixels: the area it shows at three times its size.
    const platform::Size size { picture.width() * ScreenMagnifierView::kMagnification,
        picture.height() * ScreenMagnifierView::kMagnification };
    const OverlayWindow::Batch pictureWithMove;
    w.setContent(std::make_unique<ScreenMagnifierView>(std::move(picture), m_magnifierEvent));
    place(
        w, { position.x - size.width / 2, position.y - size.height / 2, size.width, size.height });
}

void CursorOverlayWindowSet::hideMagnifier()
{
    m_capture.cancel();
    magnifierWindow().hide();
}

void CursorOverlayWindowSet::clickAccepted(platform::Point position, ClickType type)
{
    if (!m_enableRippleEffect)
        return;
    OverlayWindow& w = rippleWindow();
    const OverlayWindow::Batch pictureWithMove;
    w.setContent(std::make_unique<RippleEffectView>(m_rippleColor.qColor(), type));
    place(w, OverlayGeometry::centredSquare(position, kRippleSide * pixelsPerPoint(position)));
    // Only this click's ripple goes: a later click's ripple keeps its full time.
    const uint64_t generation = ++m_rippleGeneration;
    QTimer::singleShot(static_cast<int>(kRippleSeconds * 1000), &m_context, [this, generation] {
        if (generation == m_rippleGeneration && m_ripple)
            m_ripple->hide();
    });
}

void CursorOverlayWindowSet::place(OverlayWindow& w, const platform::Rect& frame)
{
    // A window on screen is restacked first, so the restack leaves in the one flush that Qt
    // makes of the move; a hidden one moves first and then shows in its new place.
    if (w.isVisible()) {
        orderFront(w);
        w.setFrame(frame);
    } else {
        w.setFrame(frame);
        orderFront(w);
    }
}

void CursorOverlayWindowSet::orderFront(OverlayWindow& w)
{
    // Windows of a higher level stay above it.
    std::vector<OverlayWindow*> above;
    for (OverlayWindow* other : { m_ripple.get(), m_pointer.get() })
        if (other && other != &w && other->isVisible() && other->level() > w.level())
            above.push_back(other);
    w.show();
    // The magnifier lies beneath the recording panel (and any window of ours kept above
    // everything), whose level is above the floating one and beneath the pointer's: the pointer
    // and ripple windows, raised with each of their updates, lie above those already.
    if (w.level() < OverlayWindow::kScreenSaverLevel) {
        std::vector<uint32_t> panels;
        for (const QWidget* other : QApplication::topLevelWidgets())
            if (FloatingWindow::isAboveEverythingShown(*other))
                panels.push_back(static_cast<uint32_t>(other->winId()));
        const uint32_t lowest = panels.size() == 1 ? panels.front()
            : panels.empty()                       ? 0
                                                   : platform::lowestWindow(panels);
        if (lowest && platform::stackWindowBelow(static_cast<uint32_t>(w.winId()), lowest))
            return;
    }
    // Beneath the one window above it (the pointer's, raised with its every move): unchanged
    // as long as the pointer moves on plain screen, which costs the server nothing, where
    // raising it and then the pointer's window again restacked both with every move.
    if (above.size() == 1
        && platform::stackWindowBelow(
            static_cast<uint32_t>(w.winId()), static_cast<uint32_t>(above.front()->winId())))
        return;
    w.raise();
    for (OverlayWindow* other : above)
        other->raise();
}

} // namespace qv::ui
