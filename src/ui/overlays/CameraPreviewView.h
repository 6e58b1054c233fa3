#pragma once
// Hosts one CameraPreviewNSView filling itself and keeps its mirror in step with a flag the
// caller owns: read when the view is made and again at every refresh().
// Thread: main.

#include "ui/overlays/CameraPreviewNSView.h"

#include <functional>

namespace qv::ui {

class CameraPreviewView : public QWidget {
public:
    CameraPreviewView(std::shared_ptr<CameraPreviewLayer> previewLayer,
        std::function<bool()> isFlipped, QWidget* parent = nullptr);

    void refresh();
    CameraPreviewNSView& preview() { return *m_preview; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<bool()> m_isFlipped;
    CameraPreviewNSView* m_preview;
};

} // namespace qv::ui
