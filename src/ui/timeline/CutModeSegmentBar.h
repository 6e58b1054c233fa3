#pragma once
// Cut mode's bar, 30 points high: every cut segment as a block as wide as its share of the
// movie (blue, green when selected, faint red when marked for deletion, the others dimmed while
// one is selected), the selected one outlined in green, a white marker at every cut. It only
// shows; nothing happens on a click. Without a known duration it draws no blocks.
// Thread: main.

#include <QColor>
#include <QWidget>

namespace qv {
class VideoTrimmerViewModel;
struct VideoSegment;
} // namespace qv

namespace qv::ui {

class CutModeSegmentBar : public QWidget {
public:
    explicit CutModeSegmentBar(VideoTrimmerViewModel& model, QWidget* parent = nullptr);

    struct Look {
        QColor fill; // with the block's opacity applied
        bool outlined = false;
    };
    Look segmentLook(const VideoSegment& segment) const;

    QSize sizeHint() const override { return { 400, 38 }; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    VideoTrimmerViewModel& m_model;
};

} // namespace qv::ui
