#pragma once
// A live camera picture on a CameraPreviewLayer: the layer's frames become pictures of this
// view's size off the main thread (CameraFrameSlot), the view paints the latest one, mirrored
// when the layer says so and turned about its vertical centre line when asked (in perspective,
// as a card turns), clipped to a rounded rectangle with an optional border.
// Thread: main; frames arrive on the camera's capture thread.

#include "capture/CameraPreviewLayer.h"
#include "ui/overlays/CameraFrameSlot.h"

#include <QColor>
#include <QWidget>

#include <memory>

namespace qv::ui {

class CameraFrameView : public QWidget {
public:
    // No layer: the view shows nothing.
    explicit CameraFrameView(std::shared_ptr<CameraPreviewLayer> layer, QWidget* parent = nullptr);
    ~CameraFrameView() override;

    const std::shared_ptr<CameraPreviewLayer>& previewLayer() const { return m_layer; }
    void setCornerRadius(double radius);
    double cornerRadius() const { return m_cornerRadius; }
    void setBorder(double width, QColor color);
    // Degrees about the vertical axis; 180 shows the picture mirrored.
    void setTurn(double degrees);
    double turn() const { return m_turn; }
    // The picture as it stands (tests).
    QImage latestPicture() const { return m_slot->latest(); }
    int64_t pictureCount() const { return m_slot->frameCount(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<CameraPreviewLayer> m_layer;
    std::shared_ptr<CameraFrameSlot> m_slot = std::make_shared<CameraFrameSlot>();
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    double m_turn = 0;
    QColor m_borderColor;
};

} // namespace qv::ui
