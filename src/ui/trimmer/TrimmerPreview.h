#pragma once
// The trimmer's preview canvas: the recording as the edited export writes it, on a canvas of the
// output's aspect fitted into the widget (clipped to corner radius 8). Each paint draws the
// layout of the export's frame that shows the clock's time (CanvasTimeline: the export's look,
// its zoom as its frames step it, its cursor and camera), scaled to the canvas: the background or
// black, the screen with its padding, rounded corners and shadow under the zoom, the recorded
// cursor, the camera picture above it; or the 9:16 stack's panes. The left button drags the
// camera picture; a press and release with it on the screen moves the selected zoom's centre to
// the source point under the pointer. Repainted on every new picture and every clock time, by
// itself only; while an exact seek's picture is on its way, clock times wait for it, and a paint
// meanwhile (one asked for earlier, or by Qt) draws the cursor and zoom of the picture still
// shown.
// Thread: main.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "editing/CursorSpriteCache.h"
#include "export/CanvasLayout.h"
#include "export/CanvasTimeline.h"
#include "export/CompositorKernels.h"
#include "export/CursorTrack.h"
#include "platform/core/Geometry.h"
#include "ui/trimmer/PreviewBackdrop.h"
#include "ui/trimmer/TrimmerSettings.h"
#endif

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

namespace qv {
class VideoTrimmerViewModel;
namespace platform {
class Player;
struct VideoFrame;
} // namespace platform
} // namespace qv

namespace qv::ui {

class BackgroundImageCache;
class CameraPiPOverlay;
class DirectSurface;
class PlaybackClockReader;
class TrimmerSelection;

class TrimmerPreview : public QWidget {
    Q_OBJECT
public:
    TrimmerPreview(VideoTrimmerViewModel& model, const TrimmerSettings& settings,
        TrimmerSelection& selection, std::shared_ptr<platform::Player> cameraPlayer,
        CameraPiPOverlay& pip, QWidget* parent = nullptr);
    ~TrimmerPreview() override;

    void setVideoNaturalSize(platform::Size size);
    platform::Size videoNaturalSize() const { return m_natural; }
    void setHasCameraTrack(bool has);
    void setIsPlaying(bool playing) { m_isPlaying = playing; }

    // The canvas inside the widget.
    QRectF canvasRect() const;
    // Whether the 9:16 stack is drawn (the vertical stack with the camera switched on and a
    // camera file); else the standard layout, at 9:16 for the vertical stack.
    bool showsVerticalStack() const;
    double currentTime() const { return m_time; }
    // The export's frame that shows `time`, laid out on the canvas (its points).
    CanvasLayout layoutAt(double time);
    // Empties the recorded cursor's caches (the window calls it as it closes).
    void clearCursorCache();

    QSize minimumSizeHint() const override { return { 200, 200 }; }
    // A card lies over the preview (an export's progress): it paints through Qt meanwhile, as
    // its own window would cover the card.
    void setCovered(bool covered);

signals:
    // A paint drew the recording's picture of `frameSeconds`, with the cursor and zoom of
    // `atSeconds`.
    void framePainted(double frameSeconds, double atSeconds);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Repaints the preview wherever it is painted (its surface or itself).
    void repaintPreview();
    // The whole preview: the window's colour and the canvas.
    void paintPreview(QPainter& painter);
    // The canvas, with the painter in its device pixels (its origin on a whole pixel).
    void paintCanvas(QPainter& painter, const CanvasLayout& layout, double pixelsPerPoint);
    void paintBackdrop(QPainter& painter, const CanvasLayout& layout, bool withShadow);
    // The screen's shadow for a layout, kept while it stays the same.
    const CompositorKernels::Shadow& screenShadow(
        const CanvasLayout::Shadow& shadow, const CanvasLayout& layout);
    bool cameraShown() const;
    // The export's frames as they stand now: made again when what they are made of changed.
    CanvasTimeline& timeline();
    // The model's cursor samples, made once while they stay the same, for every look.
    const CursorTrack& cursorTrack();
    // Tells the player the size its pictures are painted at, in device pixels.
    void askPictureSize(QSizeF drawn);
    // Tells the camera player the size of its whole picture when `source` (fractions) of it is
    // drawn into `target` (device pixels).
    void askCameraPictureSize(const platform::Rect& target, const platform::Rect& source);

    VideoTrimmerViewModel& m_model;
    const TrimmerSettings& m_settings;
    TrimmerSelection& m_selection;
    std::shared_ptr<platform::Player> m_camera;
    CameraPiPOverlay& m_pip;
    BackgroundImageCache* m_images;
    // Shows the preview on X11, so a new picture does not wait on the server's reading the last.
    DirectSurface* m_surface = nullptr;
    PlaybackClockReader* m_clockReader = nullptr;
    std::unique_ptr<CanvasTimeline> m_timeline;
    CursorTrack m_cursorTrack;
    // What the timeline was made of: the settings, the model's edits (counted), the movies.
    struct TimelineKey {
        TrimmerSettings settings;
        std::uint64_t modelRevision = 0;
        bool camera = false;
        platform::Size natural, cameraNatural;
        std::optional<double> cameraEnd;
        bool operator==(const TimelineKey&) const = default;
    };
    TimelineKey m_timelineKey;
    std::uint64_t m_modelRevision = 0;
    CursorSpriteCache m_sprites;
    platform::Size m_natural { 16, 9 };
    bool m_hasCameraTrack = false;
    bool m_isPlaying = false;
    double m_time = 0; // the clock's
    double m_drawnTime = 0; // the cursor's and zoom's in the last paint
    // The screen's shadow in the canvas's pixels, and what it was made for.
    CompositorKernels::Shadow m_screenShadow;
    std::optional<CanvasLayout::Shadow> m_screenShadowFor;
    PreviewBackdrop m_backdrop;
    static constexpr double kCanvasRadius = 8;
    QPainterPath m_corners; // of m_cornersOf, outside its rounded outline
    QRectF m_cornersOf;
    std::uint64_t m_imagesRevision = 0; // background pictures decoded since the window opened
    std::shared_ptr<const platform::VideoFrame> m_paintedFrame;
    // Runs from an exact seek until its picture comes: clock moves meanwhile do not repaint.
    static constexpr std::chrono::milliseconds kExactFrameWait { 100 };
    QTimer m_awaitingExactFrame;
    bool m_clockRepaintQueued = false;
    bool m_pressOnVideo = false;
    bool m_pipTookPress = false;
};

} // namespace qv::ui
