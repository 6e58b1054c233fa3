/*
 * Builds and tears down the single window that shows a camera picture. showCameraOverlay()
 * prepares the engine, layer and screen first, and a failure there returns with m_window and
 * m_cameraEngine as they were; only afterwards does it close an earlier overlay and start capture.
 * The view's close button and the window's own close event both lead to closeCameraOverlay().
 * Positions are computed with y pointing up from the primary screen's bottom edge and converted
 * back to Qt's downward y when the window is moved.
 */
#include "ui/overlays/CameraOverlayWindowController.h"

#include "model/RecordingError.h"
#include "platform/core/Console.h"
#include "ui/overlays/CameraOverlayView.h"
#include "ui/style/ScreenPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace qv::ui {

using platform::consoleLine;

namespace {

// A titled window that tells its controller when it is closed, however that happens.
class CameraOverlayWindow : public QWidget {
public:
    explicit CameraOverlayWindow(std::function<void()> onClosed)
        : QWidget(nullptr,
            Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
        , m_onClosed(std::move(onClosed))
    {
    }
    void forgetController() { m_onClosed = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        // The member is emptied before the call, so a later close event does nothing, and the
        // local copy stays alive while it runs even though the controller calls forgetController()
        // from inside it.
        if (auto onClosed = std::exchange(m_onClosed, nullptr))
            onClosed();
    }

private:
    std::function<void()> m_onClosed;
};

// Turns a Qt rectangle into one measured from the primary screen's bottom left corner with y
// upward. On a primary screen 1080 high at (0, 0), a rectangle with y = 30 and height 1050 gets y
// = 0.
platform::Rect bottomLeft(const QRect& r, const QRect& primary)
{
    return { static_cast<double>(r.x() - primary.x()),
        static_cast<double>(primary.y() + primary.height() - (r.y() + r.height())),
        static_cast<double>(r.width()), static_cast<double>(r.height()) };
}

} // namespace

// m_self holds a pointer back to this controller. Callbacks keep only a weak reference to it, so
// they can tell when the controller is gone.
CameraOverlayWindowController::CameraOverlayWindowController()
    : m_self(std::make_shared<CameraOverlayWindowController*>(this))
{
}

CameraOverlayWindowController::~CameraOverlayWindowController()
{
    // Dropped first, so that callbacks still held by the window or view can no longer reach this
    // object during teardown.
    m_self.reset();
    if (m_window)
        static_cast<CameraOverlayWindow*>(m_window.get())->forgetController();
    closeCameraOverlay();
}

platform::Point CameraOverlayWindowController::contentOrigin(
    const platform::Rect& frame, const platform::Rect& visibleFrame, QSize size)
{
    // Gives the window's bottom left corner. A frame at (0, 0) with a visible area of 1920 x 1050
    // and a size of 320 x 240 yields (800, 405).
    return { frame.minX() + (visibleFrame.width - size.width()) * 0.5,
        frame.minY() + (visibleFrame.height - size.height()) * 0.5 };
}

void CameraOverlayWindowController::showCameraOverlay(
    const platform::CaptureDevice& device, QSize size, QScreen* screen)
{
    // Owned locally until the window is up, so each early return destroys the new engine.
    auto engine = std::make_unique<CameraCaptureEngine>();
    try {
        engine->setupCamera(device);
    } catch (const RecordingError& error) {
        consoleLine(std::string("Failed to setup camera: ") + error.what());
        // The engine has asked for the permission alert already.
        return;
    } catch (const std::exception& error) {
        consoleLine(std::string("Failed to setup camera: ") + error.what());
        return;
    }
    auto layer = engine->createPreviewLayer();
    if (!layer) {
        consoleLine("Failed to create preview layer");
        return;
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().front();
    if (!screen) {
        consoleLine("Failed to setup camera: No screen to show the camera on");
        return;
    }
    // One window and one engine at a time: an earlier one closes first.
    if (m_window || m_cameraEngine)
        closeCameraOverlay();
    engine->startCapture();

    const QRect primary
        = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    const auto origin = contentOrigin(bottomLeft(screen->geometry(), primary),
        bottomLeft(screen->availableGeometry(), primary), size);
    std::weak_ptr<CameraOverlayWindowController*> self = m_self;
    auto window = std::make_unique<CameraOverlayWindow>([self] {
        if (auto controller = self.lock())
            (*controller)->closeCameraOverlay();
    });
    window->setWindowTitle("Camera Overlay");
    window->setAttribute(Qt::WA_TranslucentBackground);
    // The flip callbacks keep this plain pointer. It remains correct when ownership passes to
    // m_cameraEngine below, because moving a unique_ptr does not move the engine.
    CameraCaptureEngine* raw = engine.get();
    auto* view = new CameraOverlayView(layer,
        { [raw] { return raw->isFlipped(); }, [raw](bool flipped) { raw->setFlipped(flipped); } },
        [self] {
            if (auto controller = self.lock())
                (*controller)->closeCameraOverlay();
        });
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window->resize(size);
    // Flips y back: with a primary height of 1080, an origin y of 405 and a height of 240, the top
    // edge lands at 435.
    window->move(static_cast<int>(std::lround(primary.x() + origin.x)),
        static_cast<int>(std::lround(primary.y() + primary.height() - (origin.y + size.height()))));
    // Its title bar, drawn by a window manager, would push it past the bottom edge.
    ScreenPlacement::keepOnScreen(*window);
    window->show();
    window->raise();
    window->activateWindow();
    m_window = std::move(window);
    m_view = view;
    m_cameraEngine = std::move(engine);
    consoleLine("Camera overlay window shown");
}

void CameraOverlayWindowController::closeCameraOverlay()
{
    // Engine and window are checked separately, so a call with nothing open only clears m_view and
    // logs. Capture stops before cleanup and before the engine is destroyed.
    if (m_cameraEngine) {
        m_cameraEngine->stopCapture();
        m_cameraEngine->cleanup();
    }
    m_cameraEngine.reset();
    if (m_window) {
        // Closed from its own button or title bar, the window goes once that handler is done.
        auto* window = static_cast<CameraOverlayWindow*>(m_window.release());
        // Without this, close() would trigger the closed callback and enter this method again.
        window->forgetController();
        window->close();
        window->deleteLater();
    }
    m_view = nullptr;
    consoleLine("Camera overlay window closed");
}

bool CameraOverlayWindowController::isVisible() const
{
    return m_window && m_window->isVisible();
}

} // namespace qv::ui
