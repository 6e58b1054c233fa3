#pragma once
// A camera's live picture filling the view (aspect fill), mirrored left to right when asked.
// The mirror is set, not composed: updateFlip(true) twice leaves the picture mirrored once.
// Thread: main.

#include "ui/overlays/CameraFrameView.h"

namespace qv::ui {

class CameraPreviewNSView : public CameraFrameView {
public:
    explicit CameraPreviewNSView(std::shared_ptr<CameraPreviewLayer> previewLayer,
        bool isMirrored = false, QWidget* parent = nullptr);

    bool isMirrored() const { return m_isMirrored; }
    void updateFlip(bool flipped);

private:
    bool m_isMirrored;
};

} // namespace qv::ui
