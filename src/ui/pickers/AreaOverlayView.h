#pragma once
// The area overlay's content: the display dimmed outside the selection (even-odd), the
// selection's dashed white outline and eight yellow control points, and the mouse editing of
// AreaSelectionEditor. Every edit is written to AreaSelectionStorage; every write to the
// storage from elsewhere (the Resize sheet) is shown, so what is recorded is what is drawn.
// Without a compositing manager the display can't show through: the view paints the picture
// taken as it opened instead, dimmed the same way.
// Thread: main.

#include "ui/pickers/AreaSelectionEditor.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace qv::ui {

class AreaOverlayView : public QWidget {
    Q_OBJECT
public:
    // `size`: the display's size in points; `initialSize`: the first selection's.
    AreaOverlayView(QSize size, platform::Size initialSize, QWidget* parent = nullptr);

    // The picture to paint under the dimming (no compositor); null paints nothing under it.
    void setBackdrop(const QImage& backdrop);
    const AreaSelectionEditor& editor() const { return m_editor; }
    platform::Rect selection() const { return m_editor.selection(); }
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
    void store();
    void followStorage();

    AreaSelectionEditor m_editor;
    QImage m_backdrop;
    bool m_writing = false;
};

} // namespace qv::ui
