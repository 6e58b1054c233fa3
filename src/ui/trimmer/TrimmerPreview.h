#pragma once
// The trimmer's preview canvas: the recording as it will be exported, on a canvas of the chosen
// output aspect fitted into the widget (clipped to corner radius 8). The standard layout draws
// the background, the video with padding, rounded corners and shadow under the live zoom, the
// camera picture and the recorded cursor; the 9:16 stack draws the camera in a panel above the
// zoomed screen, and without the camera falls back to the standard layout at 9:16, as the export
// does. The left button drags the camera picture; a press and release with it on the video moves
// the selected zoom's centre to the source point under the pointer. Repainted on every new
// picture and every clock time, by itself only; while an exact seek's picture is on its way,
// clock times wait for it, and a paint meanwhile (one asked for earlier, or by Qt) draws the
// cursor and zoom of the picture still shown.
// Thread: main.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "editing/CursorOverlayView.h"
#include "platform/core/Geometry.h"
#include "ui/style/ShadowSprite.h"
#include "ui/trimmer/PreviewBackdrop.h"
#include "ui/trimmer/TrimmerSettings.h"
#endif

#include <QImage>
#include <QPainterPath>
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
    void setOverlayScale(double scale);
    double overlayScale() const { return m_overlayScale; }
    void setIsPlaying(bool playing) { m_isPlaying = playing; }
    void setEnableZoomPreview(bool enabled) { m_enableZoomPreview = enabled; }

    // The canvas inside the widget.
    QRectF canvasRect() const;
    // Whether the 9:16 stack is drawn (the vertical stack with the camera switched on and a
    // camera file); else the standard layout, at 9:16 for the vertical stack.
    bool showsVerticalStack() const;
    double currentTime() const { return m_time; }
    // Empties the recorded cursor's caches (the window calls it as it closes).
    void clearCursorCache() { m_cursor.clearCache(); }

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
    void paintStandard(QPainter& painter, QSizeF canvas);
    void paintVerticalStack(QPainter& painter, QSizeF canvas);
    // The background (black when `drawBackground` is off) over the canvas, in its points.
    void paintBackground(QPainter& painter, QSizeF canvas, bool drawBackground);
    void paintCursor(QPainter& painter, QSizeF size);
    bool cursorShown() const;
    bool cameraShown() const;
    QTransform zoomFor(QSizeF size) const;
    // Tells the player the size its pictures are painted at in `area`.
    void askPictureSize(QSizeF area, bool fill);

    VideoTrimmerViewModel& m_model;
    const TrimmerSettings& m_settings;
    TrimmerSelection& m_selection;
    std::shared_ptr<platform::Player> m_camera;
    CameraPiPOverlay& m_pip;
    BackgroundImageCache* m_images;
    // Shows the preview on X11, so a new picture does not wait on the server's reading the last.
    DirectSurface* m_surface = nullptr;
    PlaybackClockReader* m_clockReader = nullptr;
    CursorOverlayView m_cursor;
    std::uint64_t m_metadataRevision = 0;
    platform::Size m_natural { 16, 9 };
    bool m_hasCameraTrack = false;
    double m_overlayScale = 1.0;
    bool m_isPlaying = false;
    bool m_enableZoomPreview = true;
    double m_time = 0; // the clock's
    double m_drawnTime = 0; // the cursor's and zoom's in the last paint
    ShadowSprite m_shadow;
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
