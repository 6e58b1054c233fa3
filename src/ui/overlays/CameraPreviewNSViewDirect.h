#pragma once
// The camera head's picture: the live camera in a rounded square (corner radius 0.22 of the
// side it was made with, whatever its bounds later) with a faint white border.
// Thread: main.

#include "ui/overlays/CameraFrameView.h"

namespace qv::ui {

class CameraPreviewNSViewDirect : public CameraFrameView {
public:
    static constexpr double kCornerFraction = 0.22;
    static constexpr double kBorderWidth = 1.5;

    CameraPreviewNSViewDirect(
        std::shared_ptr<CameraPreviewLayer> previewLayer, double size, QWidget* parent = nullptr);

    double side() const { return m_size; }
    // Mirrors the picture left to right, or not.
    void setFlipped(bool flipped);

private:
    double m_size;
};

} // namespace qv::ui
