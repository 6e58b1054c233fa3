/*
 * Wraps one preview child, asking the callback for the mirror flag each time it is needed.
 */
#include "ui/overlays/CameraPreviewView.h"

namespace qv::ui {

// m_isFlipped is declared before m_preview, so it is set when the child's initializer calls it; an
// empty callback means not mirrored.
CameraPreviewView::CameraPreviewView(std::shared_ptr<CameraPreviewLayer> previewLayer,
    std::function<bool()> isFlipped, QWidget* parent)
    : QWidget(parent)
    , m_isFlipped(std::move(isFlipped))
    , m_preview(
          new CameraPreviewNSView(std::move(previewLayer), m_isFlipped && m_isFlipped(), this))
{
}

void CameraPreviewView::refresh()
{
    m_preview->updateFlip(m_isFlipped && m_isFlipped());
}

void CameraPreviewView::resizeEvent(QResizeEvent*)
{
    m_preview->setGeometry(rect());
}

} // namespace qv::ui
