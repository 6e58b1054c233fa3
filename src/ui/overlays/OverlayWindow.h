#pragma once
// One of the live overlay's small windows: frameless, passed over by the window manager
// (override-redirect), click-through, never focused, showing one OverlayView at a time.
// Without a compositing manager a translucent window would cover its whole square, so the
// window is shaped to the pixels its view draws; the shape follows every new picture.
// Thread: main.

#include "platform/core/Geometry.h"
#include "ui/overlays/OverlayView.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace qv::ui {

class OverlayWindow : public QWidget {
public:
    // Levels as the desktop stacks them: higher ones stay above lower ones.
    static constexpr int kFloatingLevel = 3;
    static constexpr int kScreenSaverLevel = 1000;

    // `frame` is in global points with the origin at the bottom left of the primary display.
    OverlayWindow(const QString& title, const platform::Rect& frame, int level, bool shaped);

    int level() const { return m_level; }
    // Replaces the content; its time starts now.
    void setContent(std::unique_ptr<OverlayView> view);
    OverlayView* content() const { return m_view.get(); }
    double contentSeconds() const;
    // Bottom-left global frame, as given.
    void setFrame(const platform::Rect& frame);
    platform::Rect frame() const { return m_frame; }

    // The current picture at the window's size (tests, and the shape).
    QImage render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reshape();
    void tick();

    int m_level;
    bool m_shaped;
    platform::Rect m_frame;
    std::unique_ptr<OverlayView> m_view;
    QElapsedTimer m_clock;
    QTimer m_animation;
};

} // namespace qv::ui
