/*
 * Shows a camera's live picture in a small panel placed by a reference window. show() picks a
 * camera and format, creates a session on the main thread and joins the shared stream from a
 * serial queue; the first frame is reported back to the main thread, which builds the panel. The
 * main thread changes the window and the session pointer, while the queue makes joins and leaves
 * take effect in the order they were asked for. Callbacks carry their session and compare it with
 * the current one, so late news of a dropped session has no effect.
 */
#include "ui/overlays/FloatingCameraHeadController.h"

#include "capture/CameraCaptureEngine.h"
#include "platform/camera/CameraDirectory.h"
#include "platform/camera/CameraFormatChoice.h"
#include "platform/camera/CameraStreamHub.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/SettingsStore.h"
#include "ui/overlays/CameraPreviewNSViewDirect.h"
#include "ui/overlays/FloatingCameraOverlayView.h"
#include "ui/overlays/OverlayLogging.h"
#include "ui/style/ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>

namespace qv::ui {

using platform::CameraStreamHub;
using platform::consoleLine;

namespace {

QRect primaryFrame()
{
    auto* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

// A frame of the server's top-left coordinates in global bottom-left points, and back.
platform::Rect fromScreen(const QRect& r, const QRect& primary)
{
    // The result's y is the rectangle's bottom edge measured upwards: on a primary screen 1080
    // high at (0, 0), a window at y = 100 with a height of 300 gets 1080 - 400 = 680.
    return { static_cast<double>(r.x() - primary.x()),
        static_cast<double>(primary.y() + primary.height() - (r.y() + r.height())),
        static_cast<double>(r.width()), static_cast<double>(r.height()) };
}

QPoint topLeftOf(platform::Point origin, double height, const QRect& primary)
{
    // The height is needed because the origin is the bottom-left corner: y = 680 with a height of
    // 300 gives back 1080 - 980 = 100. Centring can yield half points, hence the rounding.
    return QPoint(static_cast<int>(std::lround(primary.x() + origin.x)),
        static_cast<int>(std::lround(primary.y() + primary.height() - (origin.y + height))));
}

// Calls back when the watched window moves or changes size.
class MoveWatcher : public QObject {
public:
    MoveWatcher(QWidget& watched, QObject* parent, std::function<void()> moved)
        : QObject(parent)
        , m_moved(std::move(moved))
    {
        watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            m_moved();
        // False lets the window go on to handle the event itself.
        return false;
    }

private:
    std::function<void()> m_moved;
};

// What the session learns of its stream, on the camera's capture thread.
struct StreamEvents {
    std::function<void()> firstFrame;
    std::function<void(const std::string&)> failed;
};

// Runs a hub call on the session queue and waits for its completion, so the queue's order is
// the order in which joins and leaves take effect.
CameraStreamHub::JoinResult joinAndWait(CameraStreamHub::ViewerID viewer,
    const std::string& deviceID, const platform::CameraFormat& format,
    std::shared_ptr<CameraPreviewLayer> layer, StreamEvents events = {})
{
    // The completion refers to this local promise, so the function must not return before it has
    // run; get() sees to that. A completion that never came would hold up the session queue for
    // good.
    std::promise<CameraStreamHub::JoinResult> joined;
    auto result = joined.get_future();
    // One flag per join, shared by the copies of the frame callback; exchange() returns the old
    // value, so only the first frame gets past it.
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    CameraStreamHub::shared().join(
        viewer, deviceID, format,
        [layer, delivered, first = std::move(events.firstFrame)](
            const platform::SampleBufferRef& frame) {
            // The layer has the frame before the first-frame news goes out, so the panel built on
            // that news has a picture to show. The callback shares ownership of the layer, which
            // may outlast the controller's own reference.
            layer->setLatestFrame(frame);
            if (first && !delivered->exchange(true))
                first();
        },
        [failed = std::move(events.failed)](const std::string& message) {
            qCWarning(lcOverlays) << "Camera head's camera stopped:" << message.c_str();
            if (failed)
                failed(message);
        },
        {}, [&joined](const CameraStreamHub::JoinResult& r) { joined.set_value(r); });
    return result.get();
}

void leaveAndWait(CameraStreamHub::ViewerID viewer)
{
    std::promise<void> left;
    auto done = left.get_future();
    CameraStreamHub::shared().leave(viewer, [&left] { left.set_value(); });
    done.wait();
}

} // namespace

// Shared by the controller, queued tasks and stream callbacks, so it can outlive hide(). Its
// pointer also identifies it when late callbacks arrive. The layer is set before the session is
// shared and not replaced afterwards, so it is read without the mutex.
struct FloatingCameraHeadController::Session {
    std::shared_ptr<CameraPreviewLayer> layer;
    mutable std::mutex mutex; // deviceID and viewer: written on the queue, read anywhere
    std::string deviceID;
    CameraStreamHub::ViewerID viewer = 0;
};

FloatingCameraHeadController& FloatingCameraHeadController::shared()
{
    // Never deleted: callbacks and queued tasks hold a bare pointer to it, and no static
    // destructor runs on its widgets at exit.
    static FloatingCameraHeadController* instance = new FloatingCameraHeadController();
    return *instance;
}

FloatingCameraHeadController::FloatingCameraHeadController() = default;

platform::Point FloatingCameraHeadController::firstOrigin(
    const std::optional<platform::Rect>& reference, const std::optional<platform::Rect>& mainScreen)
{
    // With y growing upwards, maxY() is the window's top edge: a window whose middle is x = 700
    // and whose top is y = 980 gives (620, 996).
    if (reference)
        return { reference->midX() - kSide / 2, reference->maxY() + 16 };
    if (mainScreen)
        return { mainScreen->midX() - kSide / 2, mainScreen->midY() + 60 };
    return { 100, 300 };
}

platform::Point FloatingCameraHeadController::nextOrigin(
    const platform::Rect& reference, double panelWidth)
{
    return { reference.midX() - panelWidth / 2, reference.maxY() + 12 };
}

QRect FloatingCameraHeadController::placeSquare(
    const QRect& preferred, const QRect& reference, const QRect& area, int gap)
{
    QRect square = preferred;
    // Only the top edge is tested here; overflow at the sides is left to the final step. For a
    // window at y = 100 with a height of 300, a 160-point square and a gap of 16, the preferred
    // top is -76. The place below starts at 416 and is taken if the area reaches 575; otherwise
    // the square above is pushed into the area.
    if (square.top() < area.top()) {
        QRect below = square;
        // QRect::bottom() is top + height - 1, so the extra 1 makes the gap exact.
        below.moveTop(reference.bottom() + 1 + gap);
        if (below.bottom() <= area.bottom())
            square = below;
    }
    return ScreenPlacement::within(square, area);
}

// Empty without a session. During a switch it names the old camera until the new one has joined.
std::optional<std::string> FloatingCameraHeadController::currentDeviceID() const
{
    if (!m_session)
        return std::nullopt;
    std::lock_guard lock(m_session->mutex);
    return m_session->deviceID;
}

void FloatingCameraHeadController::waitUntilIdle()
{
    // On a serial queue an empty synchronous task returns once the earlier tasks are done. Steps
    // those tasks passed to the main thread are not waited for here.
    m_sessionQueue.sync([] {});
    CameraStreamHub::shared().waitUntilIdle();
}

std::optional<platform::CaptureDevice> FloatingCameraHeadController::findCamera(
    const std::string& name) const
{
    // The first camera with exactly this name wins. An unknown name falls back to the default
    // camera just as "default" does, and the result is empty when there is none.
    if (name != "default")
        for (const auto& camera : CameraCaptureEngine::discoverCameras())
            if (camera.localizedName == name)
                return camera;
    return CameraCaptureEngine::defaultCamera();
}

void FloatingCameraHeadController::show(const std::string& deviceName, QWidget* referenceWindow)
{
    if (!platform::isMainThread()) {
        // The guarded pointer turns null if the window is destroyed before the main thread gets to
        // this call.
        QPointer<QWidget> reference = referenceWindow;
        platform::runOnMain([this, deviceName, reference] { show(deviceName, reference); });
        return;
    }
    // A head on screen is only moved; the camera name is ignored, and switchCamera() is the way to
    // change it.
    if (m_window) {
        updatePosition(referenceWindow);
        return;
    }
    if (m_session) {
        // Still waiting for the camera's first picture: the head comes by this window.
        m_pendingReference = referenceWindow;
        return;
    }
    // Linux asks nobody: access is there or it is not.
    if (CameraCaptureEngine::checkCameraPermission() != CameraAuthorizationStatus::authorized)
        return;
    auto camera = findCamera(deviceName);
    if (!camera) {
        consoleLine("⚠️ FloatingCameraHead: No camera found");
        return;
    }
    setupAndShow(*camera, referenceWindow);
}

void FloatingCameraHeadController::setupAndShow(
    const platform::CaptureDevice& camera, QWidget* referenceWindow)
{
    // The recording's own format, so whoever opens the shared stream first, the recording gets
    // the picture it would have had alone.
    auto info = platform::CameraDirectory::device(camera.uniqueID);
    std::optional<platform::CameraFormat> format;
    if (info && !info->accessDenied)
        format = platform::chooseCameraFormat(info->formats);
    // No session has been stored yet, so returning leaves nothing to undo and a later show() can
    // try again.
    if (!format) {
        consoleLine(std::string("⚠️ FloatingCameraHead: Failed to create input - ")
            + (!info                     ? "The camera is no longer connected"
                    : info->accessDenied ? "Access to the camera was denied"
                                         : "The camera offers no usable format"));
        return;
    }
    auto session = std::make_shared<Session>();
    session->layer = std::make_shared<CameraPreviewLayer>();
    session->deviceID = camera.uniqueID;
    session->viewer = CameraStreamHub::shared().newViewer();
    // Set before the join is queued, so the callbacks can recognise their session and a further
    // show() finds one waiting instead of starting a second.
    m_session = session;
    m_previewLayer = session->layer;
    m_pendingReference = referenceWindow;
    // The panel comes with the camera's first picture, never before: a camera that cannot
    // stream leaves no empty frame on screen. Whatever the session learns reaches the main
    // thread, where a session that was hidden or replaced meanwhile is no longer the head's.
    StreamEvents events;
    events.firstFrame = [this, session] {
        platform::runOnMain([this, session] {
            // The pending reference is read now, not when the session began, so the latest show()
            // decides where the panel goes.
            if (m_session == session && !m_window)
                createWindow(m_pendingReference);
        });
    };
    events.failed = [this, session](const std::string& message) {
        platform::runOnMain([this, session, message] { startFailed(session, message); });
    };
    m_sessionQueue.async([this, session, format = *format, events = std::move(events)] {
        std::string deviceID;
        CameraStreamHub::ViewerID viewer;
        {
            std::lock_guard lock(session->mutex);
            deviceID = session->deviceID;
            viewer = session->viewer;
        }
        // Waiting here blocks the queue and not the main thread; a hide() in the meantime queues
        // its leave behind this join.
        auto joined = joinAndWait(viewer, deviceID, format, session->layer, events);
        // A format in the result means the join succeeded. The panel still waits for the first
        // frame.
        if (joined.format) {
            consoleLine("✅ FloatingCameraHead: Session started");
            return;
        }
        platform::runOnMain([this, session, error = joined.error] { startFailed(session, error); });
    });
}

void FloatingCameraHeadController::startFailed(
    const std::shared_ptr<Session>& session, const std::string& error)
{
    // Only a head still waiting for its first picture; one on screen keeps its panel.
    if (m_session != session || m_window)
        return;
    consoleLine("⚠️ FloatingCameraHead: Failed to create input - " + error);
    // Clears the session, so a second report of the same failure stops at the check above; it also
    // queues a leave for the viewer.
    hide();
}

void FloatingCameraHeadController::createWindow(QWidget* referenceWindow)
{
    const QRect primary = primaryFrame();
    std::optional<platform::Rect> reference;
    if (referenceWindow)
        reference = fromScreen(referenceWindow->frameGeometry(), primary);
    std::optional<platform::Rect> mainScreen;
    if (auto* screen = QGuiApplication::primaryScreen())
        mainScreen = fromScreen(screen->geometry(), primary);
    const int side = static_cast<int>(kSide);
    // The preferred place is worked out in bottom-left points and turned into screen coordinates
    // before it is fitted to the screen.
    QRect square(topLeftOf(firstOrigin(reference, mainScreen), kSide, primary), QSize(side, side));
    if (referenceWindow) {
        const QRect bar = referenceWindow->frameGeometry();
        square = placeSquare(square, bar, ScreenPlacement::availableAreaFor(bar), 16);
    } else {
        square = ScreenPlacement::within(square, ScreenPlacement::availableAreaFor(square));
    }
    // Converted back only for the console line, which reports bottom-left points.
    const platform::Point origin = fromScreen(square, primary).origin();

    auto panel = std::make_unique<CameraHeadPanel>(kSide);
    panel->moveSquareTo(square.topLeft());
    // The preview and the overlay are given the panel as parent and are deleted with it; the
    // members only borrow them, and hide() clears them.
    m_preview = new CameraPreviewNSViewDirect(m_previewLayer, kSide, panel.get());
    m_preview->move(panel->square().topLeft());
    m_overlay = new FloatingCameraOverlayView(
        kSide,
        [] {
            // The same setting the main window's camera option shows, which thereby turns off.
            platform::SettingsStore::shared().setValue("recordCamera", false);
            FloatingCameraHeadController::shared().hide();
        },
        panel.get());
    m_overlay->move(panel->square().topLeft());
    // Above the preview, so that the picture does not cover the overlay and its turn-off button.
    m_overlay->raise();
    // The picture is mirrored while "cameraFlipped" is on, and follows it at once.
    auto& settings = platform::SettingsStore::shared();
    m_preview->setFlipped(settings.boolValue("cameraFlipped", false));
    // An invalid value counts as off, matching the default used for the first read.
    settings.observe("cameraFlipped", m_preview, [preview = m_preview](const QVariant& value) {
        preview->setFlipped(value.isValid() && value.toBool());
    });
    panel->show();
    panel->raise();
    // The window must be stored before follow() is called, since follow() returns without one and
    // makes its watcher the panel's child.
    m_window = std::move(panel);
    m_isVisible = true;
    follow(referenceWindow);
    consoleLine("✅ FloatingCameraHead: Window created at (" + platform::shortestDecimal(origin.x)
        + ", " + platform::shortestDecimal(origin.y) + ")");
}

void FloatingCameraHeadController::updatePosition(QWidget* referenceWindow)
{
    if (!platform::isMainThread()) {
        QPointer<QWidget> reference = referenceWindow;
        platform::runOnMain([this, reference] { updatePosition(reference); });
        return;
    }
    // Before the first picture there is nothing to move; the panel is placed when it is built.
    if (!m_window || !referenceWindow)
        return;
    const QRect primary = primaryFrame();
    // The head's square is what is placed; a shadow's margins lie around it.
    const QSize size = m_window->square().size();
    const QRect bar = referenceWindow->frameGeometry();
    const auto origin = nextOrigin(fromScreen(bar, primary), size.width());
    // The gap of 12 matches the one in nextOrigin(), so the distance is the same above and below
    // the window.
    const QRect square = placeSquare(QRect(topLeftOf(origin, size.height(), primary), size), bar,
        ScreenPlacement::availableAreaFor(bar), 12);
    m_window->moveSquareTo(square.topLeft());
    follow(referenceWindow);
}

void FloatingCameraHeadController::follow(QWidget* referenceWindow)
{
    // A move of the followed window calls updatePosition(), which comes back here from inside the
    // watcher's own callback. Returning early for the same window keeps that watcher from being
    // deleted while it runs.
    if (!m_window || !referenceWindow || (m_follower && m_followed == referenceWindow))
        return;
    // Deleting the old watcher also removes its event filter, so the previous window no longer
    // moves the panel.
    delete m_follower.data();
    m_followed = referenceWindow;
    QPointer<QWidget> reference = referenceWindow;
    m_follower = new MoveWatcher(*referenceWindow, m_window.get(), [this, reference] {
        if (reference)
            updatePosition(reference);
    });
}

void FloatingCameraHeadController::switchCamera(const std::string& deviceName)
{
    if (m_session && !m_window) {
        // Not shown yet: the head starts again with the new camera.
        QPointer<QWidget> reference = m_pendingReference;
        // The reference is copied first because hide() clears m_pendingReference. The leave queued
        // here runs before the join that show() queues.
        hide();
        show(deviceName, reference);
        return;
    }
    if (!m_window || !m_session)
        return;
    auto camera = findCamera(deviceName);
    if (!camera)
        return;
    auto info = platform::CameraDirectory::device(camera->uniqueID);
    std::optional<platform::CameraFormat> format;
    if (info && !info->accessDenied)
        format = platform::chooseCameraFormat(info->formats);
    // The task keeps the session alive even if hide() comes meanwhile; that leave is queued behind
    // this task and picks up whichever viewer it left in the session.
    m_sessionQueue.async([session = m_session, camera = *camera, format] {
        if (!format) {
            consoleLine("⚠️ FloatingCameraHead: Failed to switch camera - The camera cannot be "
                        "opened");
            return;
        }
        // The new camera joins first; the current one goes only once the new one streams.
        const auto viewer = CameraStreamHub::shared().newViewer();
        // Both cameras feed the same layer until the old one leaves, so the preview needs no
        // change. No events are passed: the panel already exists, and a later failure is only
        // logged.
        auto joined = joinAndWait(viewer, camera.uniqueID, *format, session->layer);
        if (!joined.format) {
            // Gives up the new viewer only; the session still holds the old one, whose picture
            // goes on.
            leaveAndWait(viewer);
            consoleLine("⚠️ FloatingCameraHead: Failed to switch camera - " + joined.error);
            return;
        }
        CameraStreamHub::ViewerID old;
        {
            // The viewer and the device change together under one lock, so a reader does not see
            // one without the other.
            std::lock_guard lock(session->mutex);
            old = session->viewer;
            session->viewer = viewer;
            session->deviceID = camera.uniqueID;
        }
        // Done after the lock is released, because it waits for the hub and would otherwise hold
        // up currentDeviceID().
        leaveAndWait(old);
        consoleLine("✅ FloatingCameraHead: Switched to " + camera.localizedName);
    });
}

void FloatingCameraHeadController::hide()
{
    if (!platform::isMainThread()) {
        platform::runOnMain([this] { hide(); });
        return;
    }
    if (m_window) {
        // The turn-off button may be what called: the panel goes once its handler is done.
        QWidget* panel = m_window.release();
        // release() has already emptied m_window, so the head counts as gone at once, while the
        // panel and its children live until the event loop deletes them.
        panel->hide();
        panel->close();
        panel->deleteLater();
    }
    m_preview = nullptr;
    m_overlay = nullptr;
    m_pendingReference = nullptr;
    m_isVisible = false;
    auto session = std::move(m_session);
    m_session.reset();
    m_previewLayer.reset();
    // Queued even without a session, in which case only the console line is written.
    m_sessionQueue.async([session] {
        if (session) {
            CameraStreamHub::ViewerID viewer;
            {
                // The viewer is read when the task runs, not when hide() was called: if a switch
                // ahead in the queue replaced viewer 7 with 8, it is 8 that must leave.
                std::lock_guard lock(session->mutex);
                viewer = session->viewer;
            }
            leaveAndWait(viewer);
        }
        consoleLine("📷 FloatingCameraHead: Session stopped");
    });
}

} // namespace qv::ui
