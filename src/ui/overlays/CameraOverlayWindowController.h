#pragma once
// A small floating window, "Camera Overlay", with a camera's live picture: its own capture
// engine (a viewer of the shared camera stream) for the camera it is given, shown through
// CameraOverlayView. Any close, the window's own title-bar button included, stops the engine
// and drops both; a second show closes the first window and engine before it opens its own.
// Thread: main.

#include "capture/CameraCaptureEngine.h"
#include "platform/core/CaptureDevice.h"
#include "platform/core/Geometry.h"

#include <QSize>
#include <QWidget>

#include <memory>

class QScreen;

namespace qv::ui {

class CameraOverlayView;

class CameraOverlayWindowController {
public:
    CameraOverlayWindowController();
    ~CameraOverlayWindowController();

    // `screen`: none takes the primary screen, else the first one. Failures are printed.
    void showCameraOverlay(const platform::CaptureDevice& device, QSize size = QSize(200, 200),
        QScreen* screen = nullptr);
    void closeCameraOverlay();
    bool isVisible() const;

    QWidget* window() const { return m_window.get(); }
    CameraOverlayView* view() const { return m_view; }
    CameraCaptureEngine* cameraEngine() const { return m_cameraEngine.get(); }

    // The content's bottom-left origin: centred by the visible frame's size, from the full
    // frame's origin (global points, origin at the bottom left).
    static platform::Point contentOrigin(
        const platform::Rect& frame, const platform::Rect& visibleFrame, QSize size);

private:
    std::unique_ptr<CameraCaptureEngine> m_cameraEngine;
    std::unique_ptr<QWidget> m_window;
    CameraOverlayView* m_view = nullptr;
    // Closes from the window reach the controller only while it lives.
    std::shared_ptr<CameraOverlayWindowController*> m_self;
};

} // namespace qv::ui
