#pragma once
// The camera head: a 160-point floating panel with the chosen camera's live picture just above
// a reference window (the main window) while a recording is being prepared with the camera on.
// It lies wholly on the screen that holds the reference window (below the window where the
// screen has no room above it, else as near as the screen allows) and follows the window's
// moves. It comes on screen only once its camera delivers a picture.
// The panel never takes focus, stays above other windows and has the window's shadow where a
// compositing manager can show one (CameraHeadPanel). Its picture is a viewer of the
// shared camera stream (CameraStreamHub), so the head, a prewarmed camera and the recording
// read one stream; its joins and leaves run in order on its own queue
// ("com.quorvantelis.floatingCamera"). The picture is mirrored while "cameraFlipped" is on and
// follows the setting at once.
// Thread: main (show, hide and updatePosition called elsewhere move themselves there); the
// session work runs on the queue; frames arrive on the camera's capture thread.

#include "capture/CameraPreviewLayer.h"
#include "platform/core/CaptureDevice.h"
#include "platform/core/Geometry.h"
#include "platform/core/SerialQueue.h"
#include "ui/overlays/CameraHeadPanel.h"

#include <QPointer>
#include <QRect>

#include <memory>
#include <optional>
#include <string>

namespace qv::ui {

class CameraPreviewNSViewDirect;
class FloatingCameraOverlayView;

class FloatingCameraHeadController {
public:
    static constexpr double kSide = 160;

    static FloatingCameraHeadController& shared();

    // The panel shows once the camera delivers its first picture; until then the head has a
    // session but no window (isVisible() false), and a camera that fails to stream leaves it
    // hidden with no session, saying so on the console.
    void show(const std::string& deviceName, QWidget* referenceWindow);
    void hide();
    // While shown: the named camera (the default one when no camera has that name) replaces
    // the current one once it streams; until then, and if it never does, the current one stays.
    void switchCamera(const std::string& deviceName);
    void updatePosition(QWidget* referenceWindow);

    bool isVisible() const { return m_isVisible; }
    CameraHeadPanel* window() const { return m_window.get(); }
    CameraPreviewNSViewDirect* preview() const { return m_preview; }
    FloatingCameraOverlayView* overlay() const { return m_overlay; }
    // The camera the head shows, or asks for (any thread).
    std::optional<std::string> currentDeviceID() const;
    // Waits until the queue's work so far has run (tests).
    void waitUntilIdle();

    // Where the panel goes, in global points with the origin at the bottom left: above the
    // reference window's top edge, centred on it; else above the main screen's centre; else at
    // (100, 300).
    static platform::Point firstOrigin(const std::optional<platform::Rect>& reference,
        const std::optional<platform::Rect>& mainScreen);
    static platform::Point nextOrigin(const platform::Rect& reference, double panelWidth);
    // Where the head's square goes (top-left screen coordinates) when `preferred`, `gap` above
    // the reference window `reference`, may not lie within `area`, the screen's: `gap` below
    // the window where the area has no room above it, else the nearest place in the area.
    static QRect placeSquare(
        const QRect& preferred, const QRect& reference, const QRect& area, int gap);

private:
    struct Session;

    FloatingCameraHeadController();
    std::optional<platform::CaptureDevice> findCamera(const std::string& name) const;
    void setupAndShow(const platform::CaptureDevice& camera, QWidget* referenceWindow);
    // The session's camera could not stream before its first picture: says so and drops it.
    void startFailed(const std::shared_ptr<Session>& session, const std::string& error);
    void createWindow(QWidget* referenceWindow);
    // Places the shown panel again whenever the reference window moves or resizes.
    void follow(QWidget* referenceWindow);

    platform::SerialQueue m_sessionQueue { "com.quorvantelis.floatingCamera" };
    std::unique_ptr<CameraHeadPanel> m_window;
    // The reference window whose moves the panel follows, and the watcher of them (a child of
    // the panel, so it goes with it).
    QPointer<QWidget> m_followed;
    // The window the head is placed by once its camera's first picture comes.
    QPointer<QWidget> m_pendingReference;
    QPointer<QObject> m_follower;
    CameraPreviewNSViewDirect* m_preview = nullptr;
    FloatingCameraOverlayView* m_overlay = nullptr;
    std::shared_ptr<CameraPreviewLayer> m_previewLayer;
    std::shared_ptr<Session> m_session;
    bool m_isVisible = false;
};

} // namespace qv::ui
