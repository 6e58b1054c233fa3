#pragma once
// The camera overlay window's content: the picture over the whole view (at least 100 x 100),
// mirrored once while the flip flag is on, and in the lower right corner two round buttons,
// flip and close, gray and faint (the row at 0.3, icons too) until the pointer is over the view
// (blue and red, at 0.9). A flip turns the picture about its vertical axis into its new side
// (ease-in-out, 0.3 s).
// While the pointer is over it, the live pointer highlight and magnifier step aside: the view
// calls `hideOverlays` (the cursor overlay's setHideOverlays) with true on entering and false
// on leaving.
// Thread: main.

#include "capture/CameraPreviewLayer.h"

#include <QWidget>

#include <functional>
#include <memory>

class QVariantAnimation;

namespace qv::ui {

class CameraPreviewView;
class CircleButton;

class CameraOverlayView : public QWidget {
public:
    struct FlipBinding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    CameraOverlayView(std::shared_ptr<CameraPreviewLayer> previewLayer, FlipBinding isFlipped,
        std::function<void()> onClose, std::function<void(bool)> hideOverlays = {},
        QWidget* parent = nullptr);

    static constexpr int kFlipMilliseconds = 300;

    bool isHovering() const { return m_isHovering; }
    double buttonOpacity() const { return m_isHovering ? 0.9 : 0.3; }
    // The flip's turn of the picture, from half a turn to none.
    QVariantAnimation& flipAnimation() { return *m_flipTurn; }
    CircleButton& flipButton() { return *m_flip; }
    CircleButton& closeButton() { return *m_close; }
    CameraPreviewView& preview() { return *m_preview; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovering(bool hovering);
    void restyleButtons();
    void flip();

    FlipBinding m_isFlipped;
    std::function<void()> m_onClose;
    std::function<void(bool)> m_hideOverlays;
    bool m_isHovering = false;
    CameraPreviewView* m_preview;
    CircleButton* m_flip;
    CircleButton* m_close;
    QVariantAnimation* m_flipTurn;
};

} // namespace qv::ui
