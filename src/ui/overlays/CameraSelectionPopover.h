#pragma once
// A list of the connected cameras, meant as a popover's content: read each time it comes on
// screen, the row under the pointer highlighted, the camera picked in it marked. A pick of an
// unmarked camera reports it; a pick of the marked one withdraws it (reports none); either way
// the owner is then asked to close the popover. With no camera, one row says so.
// Thread: main.

#include "platform/core/CaptureDevice.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace qv::ui {

class CameraSelectionPopover : public QWidget {
public:
    using CameraSelected = std::function<void(const std::optional<platform::CaptureDevice>&)>;

    CameraSelectionPopover(CameraSelected onCameraSelected, std::function<void()> closePopover,
        QWidget* parent = nullptr);

    const std::vector<platform::CaptureDevice>& cameras() const { return m_cameras; }
    const std::string& selectedCamera() const { return m_selectedCamera; }
    int hoverIndex() const { return m_hoverIndex; }
    // The rows as shown: a button per camera, or the single "No Cameras Found" row.
    QList<QWidget*> rows() const;
    void pick(int index);
    void setHoverIndex(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    CameraSelected m_onCameraSelected;
    std::function<void()> m_closePopover;
    std::vector<platform::CaptureDevice> m_cameras;
    std::string m_selectedCamera;
    int m_hoverIndex = -1;
    QVBoxLayout* m_list;
};

} // namespace qv::ui
