#pragma once
// The camera head's controls over its picture: while the pointer is over the head's square
// (its transparent corners too), a row of two round buttons at the bottom centre: flip (toggles
// the setting "cameraFlipped") and turn off (runs the action it was given; its cross is bold, the
// flip symbol regular). The buttons fade in as the pointer enters and out as it leaves
// (ease-in-out, 0.12 s).
// Thread: main.

#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace qv::ui {

class CircleButton;

class FloatingCameraOverlayView : public QWidget {
public:
    static constexpr int kButtonDiameter = 22;
    static constexpr int kButtonSpacing = 6;
    static constexpr int kBottomPadding = 8;
    static constexpr int kHoverFadeMilliseconds = 120;

    FloatingCameraOverlayView(
        double size, std::function<void()> onClose, QWidget* parent = nullptr);

    bool isHovering() const { return m_isHovering; }
    // How far the buttons have faded in: 0 gone, 1 shown.
    double buttonOpacity() const { return m_buttonOpacity; }
    QVariantAnimation& hoverFade() { return *m_fade; }
    CircleButton& flipButton() { return *m_flip; }
    CircleButton& turnOffButton() { return *m_turnOff; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The head moves by its background.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setHovering(bool hovering);
    void showButtons(double opacity);

    std::function<void()> m_onClose;
    bool m_isHovering = false;
    double m_buttonOpacity = 0;
    CircleButton* m_flip;
    CircleButton* m_turnOff;
    QVariantAnimation* m_fade;
    QPoint m_dragOffset;
};

} // namespace qv::ui
