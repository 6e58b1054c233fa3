#pragma once
// The content of the floating recording panel, and its window: one dark rounded bar with a
// status dot, the status text and two round buttons (pause/resume; stop, which cancels while
// the recording starts). It holds no state: it shows what the controller publishes and calls
// the controller's operations. Dragging its background moves the panel. With a compositing
// manager the bar casts a soft shadow into transparent margins around it; without one the
// window is the bar alone, shaped to its rounded corners, since nothing could show through.
// Thread: main.

#include "ui/style/WindowShadow.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

class QLabel;
class QRegion;

namespace qv::ui {

class FloatingRecordingPanelController;
class PanelCircleButton;

class FloatingRecordingPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 220;
    static constexpr int kMinimumHeight = 50;
    static constexpr int kCornerRadius = 10;

    static QColor recordingRed() { return QColor::fromRgbF(0.9f, 0.2f, 0.35f, 1.0f); }
    static QColor pausedYellow() { return QColor::fromRgbF(0.9f, 0.7f, 0.1f, 1.0f); }
    static QColor backgroundDark() { return QColor::fromRgbF(0.18f, 0.18f, 0.18f, 0.92f); }

    explicit FloatingRecordingPanelView(
        FloatingRecordingPanelController& controller, QWidget* parent = nullptr);

    // Minutes and seconds of whole seconds ("%02d:%02d"); minutes go on past 59.
    static QString formatDuration(double seconds);
    QString statusText() const;
    QColor dotColor() const;
    // Clips the window to the rounded bar (no compositing manager to blend its corners).
    void setShaped(bool shaped);
    bool isShaped() const { return m_shaped; }
    // Draws the bar's shadow (black at 0.3, radius 10, 5 down) in transparent margins around
    // it, in place of the shape; only for a translucent window under a compositing manager.
    void setShadowed(bool shadowed);
    bool isShadowed() const { return m_shadow.isCast(); }
    // The margins the shadow takes around the bar; none without a shadow.
    QMargins shadowMargins() const;
    // The bar itself, inside the window.
    QRect barRect() const;

    PanelCircleButton* pauseButton() const { return m_pauseButton; }
    PanelCircleButton* stopButton() const { return m_stopButton; }
    QLabel* statusLabel() const { return m_statusLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // The window's shape (when shaped) and its input region: the rounded bar.
    QRegion barRegion() const;
    void applyShape();
    void applyInputRegion();

    FloatingRecordingPanelController& m_controller;
    QWidget* m_dot = nullptr;
    QLabel* m_statusLabel = nullptr;
    PanelCircleButton* m_pauseButton = nullptr;
    PanelCircleButton* m_stopButton = nullptr;
    bool m_shaped = false;
    WindowShadow m_shadow;
};

} // namespace qv::ui
