#pragma once
// The one video surface of the windows (the trimmer, the studio editor): shows what a player
// view's player last drew, fitted into the widget (the whole picture) or filling it (cropped
// equally on both sides), on black; picture only, the windows put their controls beside it.
// paintFrame() is the same drawing for the previews that paint video among their other layers.
// Thread: main.

#include <QWidget>

#include <memory>

namespace qv::platform {
class PlayerView;
struct VideoFrame;
} // namespace qv::platform

namespace qv::ui {

class PlayerVideoWidget : public QWidget {
public:
    PlayerVideoWidget(platform::PlayerView& view, QWidget* parent = nullptr);

    static void paintFrame(QPainter& painter, const QRectF& rect,
        const std::shared_ptr<const platform::VideoFrame>& frame, bool fill);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    platform::PlayerView& m_view;
};

} // namespace qv::ui
