#pragma once
// The "Area Control Panel": a small dark bar beside the area overlay with a close button, the
// Resize button (its sheet), the area's size and the Record button. Record starts an area
// recording of the stored rectangle on the panel's display through the coordinator; without a
// stored area it only prints "❌ No area selected". Escape closes like the close button, also
// before any click: the panel is given the keyboard focus when it opens, when its sheet closes
// and by a press on it, but grabs nothing, so a window of another program the user turns to
// gets what is typed there. Like the overlay, no window manager stacks it: it stays above the
// overlay and every other window. Under a compositing manager the bar casts the floating
// windows' shadow (WindowShadow) into transparent margins around it; the bar is what is placed.
// Showing it warms up the start; the size label (the area's pixels) follows every change of
// the stored area.
// Thread: main.

#include "platform/core/ShareableContent.h"
#include "ui/pickers/PickerServices.h"
#include "ui/pickers/ResizePanelView.h"
#include "ui/style/WindowShadow.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace qv::ui {

class AreaSelectorView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Area Control Panel";
    static constexpr int kBarWidth = 420;
    static constexpr int kBarHeight = 52;

    AreaSelectorView(PickerServices services, platform::ShareableDisplay display,
        std::function<void()> onClose, QWidget* parent = nullptr);

    QString sizeText() const;
    void startRecording();
    // Opens the Resize sheet (modeless here, so tests can drive it; it stays above the panel).
    ResizePanelView* openResizeSheet();
    ResizePanelView* resizeSheet() const { return m_sheet; }
    // Ends the area selection through the host's closure (the close button and Escape).
    void closeSelection();

    // Casts the shadow around the bar, which keeps its place on screen while the window grows;
    // by default where a compositing manager runs.
    void setShadowed(bool shadowed);
    bool isShadowed() const { return m_shadow.isCast(); }
    // What the shadow takes around the bar; none without a shadow.
    QMargins shadowMargins() const;
    // The bar, in the window.
    QRect barRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateSizeLabel();

    PickerServices m_services;
    platform::ShareableDisplay m_display;
    std::function<void()> m_onClose;
    QLabel* m_sizeLabel;
    QPointer<ResizePanelView> m_sheet;
    WindowShadow m_shadow;
};

} // namespace qv::ui
