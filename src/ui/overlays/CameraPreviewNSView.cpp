/*
 * Hands the mirror flag to the layer, and remembers it even when there is no layer.
 */
#include "ui/overlays/CameraPreviewNSView.h"

namespace qv::ui {

CameraPreviewNSView::CameraPreviewNSView(
    std::shared_ptr<CameraPreviewLayer> previewLayer, bool isMirrored, QWidget* parent)
    : CameraFrameView(std::move(previewLayer), parent)
    , m_isMirrored(isMirrored)
{
    // The parameter is moved from by now, so the accessor is asked instead; false leaves the
    // layer's present mirroring alone.
    if (isMirrored && this->previewLayer())
        this->previewLayer()->setMirrored(true);
}

void CameraPreviewNSView::updateFlip(bool flipped)
{
    m_isMirrored = flipped;
    if (!previewLayer())
        return;
    previewLayer()->setMirrored(flipped);
    update();
}

} // namespace qv::ui
