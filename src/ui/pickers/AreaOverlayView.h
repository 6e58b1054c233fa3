#pragma once
// The area overlay's content: the display dimmed outside the selection (even-odd), the
// selection's dashed white outline and eight yellow control points, and the mouse editing of
// AreaSelectionEditor. The editor works in the overlay's points (logical units, as the mouse
// and the painter do); the stored area, which the recording captures, is the display's pixels,
// bottom-left, converted through DevicePixels. Every edit is written to AreaSelectionStorage in
// whole pixels and drawn where those pixels lie; every write to the storage from elsewhere (the
// Resize sheet) is shown, so what is recorded is what is drawn. Without a compositing manager
// the display can't show through: the view paints the picture taken as it opened instead,
// dimmed the same way.
// Thread: main.

#include "ui/pickers/AreaSelectionEditor.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>

namespace qv::ui {

class AreaOverlayView : public QWidget {
    Q_OBJECT
public:
    // `pixelFrame`: the display's frame in the server's pixels; `initialSize`: the first
    // selection's, in points.
    AreaOverlayView(QRect pixelFrame, platform::Size initialSize, QWidget* parent = nullptr);

    // The picture to paint under the dimming (no compositor); null paints nothing under it.
    void setBackdrop(const QImage& backdrop);
    const AreaSelectionEditor& editor() const { return m_editor; }
    // The selection as stored: the display's pixels, from its bottom-left corner.
    platform::Rect selection() const { return pixelsOf(m_editor.selection()); }
    // Called for the Escape key while the overlay has the keyboard.
    std::function<void()> onEscape;

    // Bottom-left points of the selection to this widget's top-left coordinates and back.
    QRectF toWidget(const platform::Rect& rect) const;
    platform::Point fromWidget(QPointF point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    platform::Point pointerAt(const QMouseEvent& event) const;
    // The editor's bottom-left points to the display's bottom-left whole pixels, and back.
    platform::Rect pixelsOf(const platform::Rect& points) const;
    platform::Rect pointsOf(const platform::Rect& pixels) const;
    void store();
    void followStorage();

    QRect m_pixelFrame;
    QRectF m_frame; // the display in global points
    AreaSelectionEditor m_editor;
    QImage m_backdrop;
    bool m_writing = false;
};

} // namespace qv::ui
