#pragma once
// Shows a widget that is repainted at a video's rate in an X window of its own over it, painted
// through memory shared with the server: a new picture waits neither for Qt's backing store nor
// for the server's reading the last one (DirectPaint says why). The window is ours, not a native
// widget, so Qt keeps every other widget in its backing store.
// Elsewhere (another platform, the offscreen tests, an X server without MIT-SHM, grab() and
// render()), and while the widget is covered by one of its siblings, which its own window would
// hide, the widget paints as usual.
// Mouse events go through the window to the widget.
// Thread: main.

#include "ui/style/DirectPaint.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QPainter;
class QWidget;

namespace qv::ui {

class DirectSurface : public QObject {
public:
    // `draw` paints the whole widget.
    DirectSurface(QWidget& widget, std::function<void(QPainter&)> draw);
    ~DirectSurface() override;

    // Whether the widget's pictures go to the surface: on X11, while the widget shows and
    // nothing is said to cover it.
    bool shows() const;
    // Paints the widget again soon, on the surface or through Qt. Repeated calls before it
    // paints give one paint.
    void repaint();
    // Something lies over the widget, or nothing any more.
    void setCovered(bool covered);
    // From the widget's paintEvent: true when the surface took this paint (the widget paints
    // nothing itself). A paint Qt asks for (update(), a palette change) goes to the surface too.
    bool takePaint();

    // The surface's own window (0 before its first paint).
    uint32_t window() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintNow();
    void watchAncestors();
    // The widget paints through Qt from now on (the window could not be made or written).
    void giveUp();

    QWidget& m_widget;
    std::function<void(QPainter&)> m_draw;
    std::unique_ptr<platform::WindowPresenter> m_presenter;
    DirectPaint::Pictures m_pictures;
    bool m_available = false;
    bool m_covered = false;
    bool m_queued = false;
    QList<QPointer<QWidget>> m_ancestors; // watched for moves
};

} // namespace qv::ui
