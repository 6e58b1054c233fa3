#pragma once
// The camera head's window: a square of the head's side holding the picture and its controls,
// with the window's shadow. Under a compositing manager the square casts a soft shadow (black
// at 0.3, radius 10, 5 points down) into transparent margins around it; without one nothing
// could show through those margins or the square's rounded corners, so the window is the
// rounded square alone, shaped to it, with no shadow. Either way the square is what is placed.
// It shows on every workspace, above other windows but beneath the ordinary ones of ours (alerts,
// Settings, the trimmer) while one is up.
// Thread: main.

#include "ui/style/WindowShadow.h"

#include <QMargins>
#include <QWidget>

#include <optional>

namespace qv::ui {

class CameraHeadPanel : public QWidget {
public:
    // `shadowed`: cast the shadow; by default when a compositing manager runs on the X server.
    explicit CameraHeadPanel(double side, std::optional<bool> shadowed = std::nullopt);

    // What the shadow takes around the square; none without a shadow.
    QMargins shadowMargins() const;
    // The square, in the window; its children go there.
    QRect square() const;
    // Moves the window so that the square's top-left corner is at `topLeft` on screen.
    void moveSquareTo(QPoint topLeft);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cornerRadius;
    bool m_shadowed;
    WindowShadow m_shadow;
};

} // namespace qv::ui
