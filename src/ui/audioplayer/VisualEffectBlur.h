#pragma once
// The audio player's backdrop, which holds the window's rows. X11 offers no blur of what lies
// behind a window, so it is a translucent dark fill over the whole window (the desktop shows
// through it where a compositing manager runs; elsewhere the window is opaque).
// Thread: main.

#include <QWidget>

namespace qv::ui {

class VisualEffectBlur : public QWidget {
    Q_OBJECT
public:
    explicit VisualEffectBlur(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv::ui
