/*
 * Fixes size, corner radius and border once from the given side; later calls only pass mirroring
 * on to the layer.
 */
#include "ui/overlays/CameraPreviewNSViewDirect.h"

namespace qv::ui {

CameraPreviewNSViewDirect::CameraPreviewNSViewDirect(
    std::shared_ptr<CameraPreviewLayer> previewLayer, double size, QWidget* parent)
    : CameraFrameView(std::move(previewLayer), parent)
    , m_size(size)
{
    // The cast drops a fraction: a side of 90.5 gives a 90 by 90 widget, with a radius of 19.91.
    setGeometry(0, 0, static_cast<int>(size), static_cast<int>(size));
    setCornerRadius(size * kCornerFraction);
    setBorder(kBorderWidth, QColor::fromRgbF(1, 1, 1, 0.25f));
}

void CameraPreviewNSViewDirect::setFlipped(bool flipped)
{
    if (previewLayer())
        previewLayer()->setMirrored(flipped);
    update();
}

} // namespace qv::ui
