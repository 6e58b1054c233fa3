#include "ui/trimmer/TrimmerPreview.h"

#include "editing/VideoTrimmerViewModel.h"
#include "export/AdvancedVideoExporter.h"
#include "export/VideoTrimmerExports.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerItem.h"
#include "platform/playback/PlayerView.h"
#include "platform/playback/VideoFrame.h"
#include "ui/style/DirectSurface.h"
#include "ui/timeline/CameraPiPOverlay.h"
#include "ui/trimmer/BackgroundImageCache.h"
#include "ui/trimmer/BackgroundPainter.h"
#include "ui/trimmer/CanvasPainting.h"
#include "ui/trimmer/EditedExportOptions.h"
#include "ui/trimmer/PlaybackClockReader.h"
#include "ui/trimmer/PreviewGeometry.h"
#include "ui/trimmer/TrimmerSelection.h"
#include "ui/trimmer/TrimmerZoomPreview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

namespace qv::ui {

using namespace previewGeometry;

TrimmerPreview::TrimmerPreview(VideoTrimmerViewModel& model, const TrimmerSettings& settings,
    TrimmerSelection& selection, std::shared_ptr<platform::Player> cameraPlayer,
    CameraPiPOverlay& pip, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_settings(settings)
    , m_selection(selection)
    , m_camera(std::move(cameraPlayer))
    , m_pip(pip)
    , m_images(new BackgroundImageCache(this))
{
    setObjectName(QStringLiteral("trimmerPreview"));
    setAccessibleName(QStringLiteral("Preview"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_surface = new DirectSurface(*this, [this](QPainter& painter) { paintPreview(painter); });
    m_clockReader = new PlaybackClockReader(
        model.playbackClock(),
        [this](double seconds) {
            m_time = seconds;
            if (std::exchange(m_clockRepaintQueued, true))
                return;
            // Queued: a click moves the clock just before it issues its seek, and then the
            // repaint waits for that seek's picture.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_clockRepaintQueued = false;
                    if (!m_awaitingExactFrame.isActive())
                        repaintPreview();
                },
                Qt::QueuedConnection);
        },
        this);
    // An exact seek (a click, the end of a drag) brings its picture within a few milliseconds:
    // painting the old picture at the new time meanwhile shows a cursor and zoom that do not
    // match it, and holds the main thread just as the new picture arrives. The wait is short
    // and bounded: the first new picture, or the timeout, ends it.
    m_awaitingExactFrame.setSingleShot(true);
    m_awaitingExactFrame.setInterval(kExactFrameWait);
    connect(&m_awaitingExactFrame, &QTimer::timeout, this, &TrimmerPreview::repaintPreview);
    connect(&model, &VideoTrimmerViewModel::seekIssued, this, [this](double, bool precise) {
        if (precise && !m_isPlaying) {
            m_awaitingExactFrame.start();
        } else if (m_awaitingExactFrame.isActive()) {
            m_awaitingExactFrame.stop();
            repaintPreview();
        }
    });
    connect(&model.playerView(), &platform::PlayerView::frameChanged, this, [this] {
        m_awaitingExactFrame.stop();
        repaintPreview();
    });
    connect(m_camera.get(), &platform::Player::frameChanged, this, [this] {
        // The camera follows the recording's seeks: its picture waits for the recording's.
        if ((cameraShown() || showsVerticalStack()) && !m_awaitingExactFrame.isActive())
            repaintPreview();
    });
    connect(m_images, &BackgroundImageCache::ready, this, [this] {
        ++m_imagesRevision;
        repaintPreview();
    });
    // Whatever the export takes from the model makes its frames again.
    for (auto signal :
        { &VideoTrimmerViewModel::metadataChanged, &VideoTrimmerViewModel::backgroundEnabledChanged,
            &VideoTrimmerViewModel::backgroundSettingsChanged,
            &VideoTrimmerViewModel::cursorOverlaySettingsChanged,
            &VideoTrimmerViewModel::zoomSegmentsChanged,
            &VideoTrimmerViewModel::zoomKeyframesChanged })
        connect(&model, signal, this, [this] {
            ++m_modelRevision;
            repaintPreview();
        });
}

TrimmerPreview::~TrimmerPreview() = default;

void TrimmerPreview::setVideoNaturalSize(platform::Size size)
{
    m_natural = size;
    repaintPreview();
}

void TrimmerPreview::setHasCameraTrack(bool has)
{
    m_hasCameraTrack = has;
    repaintPreview();
}

bool TrimmerPreview::showsVerticalStack() const
{
    // As the export: without its camera the stack falls back to the standard layout at 9:16.
    return m_settings.verticalStack && m_settings.includeCameraInExport && m_hasCameraTrack;
}

bool TrimmerPreview::cameraShown() const
{
    return m_settings.includeCameraInExport && m_hasCameraTrack && !showsVerticalStack();
}

QRectF TrimmerPreview::canvasRect() const
{
    const QSizeF fitted = previewSize(QSizeF(QWidget::size()), targetAspect(m_settings, m_natural));
    return { QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted };
}

CanvasTimeline& TrimmerPreview::timeline()
{
    const bool camera = m_settings.includeCameraInExport && m_hasCameraTrack;
    TimelineKey key { m_settings, m_modelRevision, camera, m_natural, {} };
    if (camera) {
        // The camera movie's size, as the export reads it; its picture's until the item knows.
        const auto item = m_camera->currentItem();
        const auto picture = m_camera->latestFrame();
        if (item && item->presentationSize().width > 0 && item->presentationSize().height > 0)
            key.cameraNatural = item->presentationSize();
        else if (picture)
            key.cameraNatural = { double(picture->width()), double(picture->height()) };
        // Past its movie's end the camera shows nothing, though the player keeps its last
        // picture.
        if (item && item->duration().isValid() && item->duration() > platform::MediaTime::zero())
            key.cameraEnd = item->duration().seconds();
    }
    if (m_timeline && key == m_timelineKey)
        return *m_timeline;
    // The cursor samples are not copied for each look: an edit's first steps would spend tens
    // of milliseconds writing them into memory never touched before.
    const auto request = VideoTrimmerExports::editedRequest(
        m_model, editedExportOptions(m_settings), /*withCursorSamples=*/false);
    const auto cameraSize = camera ? std::optional(key.cameraNatural) : std::nullopt;
    CanvasTimeline::Source source;
    AdvancedVideoExporter::writeLook(source.look, request, cameraSize, m_natural);
    source.look.cursorPositions = cursorTrack();
    source.renderSize = AdvancedVideoExporter::outputSize(m_natural, request.outputAspectRatio);
    source.screenSize = m_natural;
    source.cameraSize = cameraSize;
    source.cameraEnd = key.cameraEnd;
    source.composited = AdvancedVideoExporter::needsCompositor(request, camera);
    m_timeline = std::make_unique<CanvasTimeline>(std::move(source), m_timeline.get());
    m_timelineKey = std::move(key);
    return *m_timeline;
}

const CursorTrack& TrimmerPreview::cursorTrack()
{
    const auto* metadata = m_model.metadata();
    std::span<const CursorPosition> samples;
    if (metadata)
        samples = metadata->cursorPositions;
    if (!std::ranges::equal(m_cursorTrack.samples(), samples))
        m_cursorTrack = CursorTrack(std::vector(samples.begin(), samples.end()));
    return m_cursorTrack;
}

CanvasLayout TrimmerPreview::layoutAt(double time)
{
    CanvasTimeline& frames = timeline();
    const double height = frames.source().renderSize.height;
    if (!(height > 0))
        return {};
    return frames.at(time).scaled(canvasRect().height() / height);
}

void TrimmerPreview::clearCursorCache()
{
    m_timeline.reset();
    m_sprites = CursorSpriteCache();
}

void TrimmerPreview::repaintPreview()
{
    m_surface->repaint();
}

void TrimmerPreview::setCovered(bool covered)
{
    m_surface->setCovered(covered);
}

void TrimmerPreview::paintEvent(QPaintEvent*)
{
    if (m_surface->takePaint())
        return;
    QPainter painter(this);
    paintPreview(painter);
}

void TrimmerPreview::paintPreview(QPainter& painter)
{
    // The cursor and zoom follow the clock, but not ahead of the exact seek's picture: until it
    // comes they stay with the picture shown (a paint asked for before the click can run after it).
    if (!m_awaitingExactFrame.isActive())
        m_drawnTime = m_time;
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QRectF canvas = canvasRect();
    m_paintedFrame.reset();
    if (canvas.isEmpty())
        return;
    // A whole-pixel clip keeps every layer's drawing a plain blend; clipping to the rounded
    // outline would send each through the path's coverage. The corners outside the outline
    // get the window's colour afterwards instead.
    painter.setClipRect(canvas.toAlignedRect());
    painter.setRenderHint(QPainter::Antialiasing);
    CanvasTimeline& frames = timeline();
    const double renderHeight = frames.source().renderSize.height;
    if (renderHeight > 0) {
        // The export's frame drawn in device pixels, the canvas's origin on a whole one, so
        // that its shadows, cuts and cursor land as the export lays them.
        const double ratio = devicePixelRatioF();
        const QPointF device = painter.worldTransform().map(canvas.topLeft()) * ratio;
        const QPointF whole(std::round(device.x()), std::round(device.y()));
        painter.save();
        painter.translate(canvas.topLeft() + (whole - device) / ratio);
        painter.scale(1 / ratio, 1 / ratio);
        paintCanvas(
            painter, frames.at(m_drawnTime).scaled(canvas.height() * ratio / renderHeight), ratio);
        painter.restore();
    }
    if (m_cornersOf != canvas) {
        QPainterPath outline;
        outline.addRoundedRect(canvas, kCanvasRadius, kCanvasRadius);
        QPainterPath whole;
        whole.addRect(canvas);
        m_corners = whole.subtracted(outline);
        m_cornersOf = canvas;
    }
    painter.fillPath(m_corners, palette().color(QPalette::Window));
    if (m_paintedFrame && m_paintedFrame->time.isValid())
        emit framePainted(m_paintedFrame->time.seconds(), m_drawnTime);
}

void TrimmerPreview::paintCanvas(
    QPainter& painter, const CanvasLayout& layout, double pixelsPerPoint)
{
    using namespace canvasPainting;
    const platform::Rect whole(0, 0, 1, 1);
    switch (layout.kind) {
    case CanvasLayout::Kind::canvasOnly:
        paintBackdrop(painter, layout, false);
        return;
    case CanvasLayout::Kind::standard: {
        // The shadow stays in the kept backdrop while no zoom moves it.
        const bool zoomed = !layout.zoom.isIdentity();
        paintBackdrop(painter, layout, !zoomed);
        if (layout.screenShadow && zoomed)
            layShadow(painter, screenShadow(*layout.screenShadow, layout), layout.zoom);
        const double zoom = std::max(1.0, layout.zoom.scale);
        askPictureSize(QSizeF(layout.screen.width, layout.screen.height) / zoom);
        m_paintedFrame = m_model.playerView().latestFrame();
        drawPicture(
            painter, m_paintedFrame, layout.screen, whole, layout.screen, layout.screenRadius);
        if (layout.cursor)
            drawCursor(painter, m_sprites, *layout.cursor);
        if (cameraShown() && layout.camera) {
            CameraPiPOverlay::Input input;
            input.centerNormalized = m_settings.pipCenterNormalized;
            input.widthFraction = m_settings.pipWidthFraction;
            input.overlayScale = layout.camera->scale;
            input.shape = m_settings.cameraShape;
            input.naturalSize = m_timelineKey.cameraNatural;
            input.shadowOpacity = m_settings.cameraShadowOpacity;
            input.shadowRadius = m_settings.cameraShadowRadius;
            m_pip.setInput(input);
            m_pip.paint(painter, canvasRect().size(), pixelsPerPoint);
            askCameraPictureSize(layout.camera->frame, layout.camera->source);
        }
        return;
    }
    case CanvasLayout::Kind::verticalStack:
        paintBackdrop(painter, layout, false);
        drawPicture(painter, m_camera->latestFrame(), layout.cameraPane.target,
            layout.cameraPane.source, layout.cameraPane.pane, layout.paneRadius);
        askCameraPictureSize(layout.cameraPane.target, layout.cameraPane.source);
        // The picture at zoom 1 fills the pane as the zoomed part of it does.
        askPictureSize(QSizeF(layout.screenPane.target.width, layout.screenPane.target.height));
        m_paintedFrame = m_model.playerView().latestFrame();
        drawPicture(painter, m_paintedFrame, layout.screenPane.target, layout.screenPane.source,
            layout.screenPane.pane, layout.paneRadius);
        if (layout.cursor)
            drawCursor(painter, m_sprites, *layout.cursor);
        return;
    }
}

void TrimmerPreview::paintBackdrop(QPainter& painter, const CanvasLayout& layout, bool withShadow)
{
    PreviewBackdrop::Key key;
    key.pixels = QSize(int(std::ceil(layout.size.width)), int(std::ceil(layout.size.height)));
    key.background = timeline().source().look.backgroundSettings;
    if (key.background && key.background->type == StudioBackgroundType::image)
        key.imagesRevision = m_imagesRevision;
    if (withShadow)
        key.shadow = layout.screenShadow;
    const QImage& backdrop = m_backdrop.image(key, [&](QPainter& p) {
        const QRectF whole(0, 0, layout.size.width, layout.size.height);
        if (key.background)
            backgroundPainter::paint(p, whole, *key.background, m_images);
        else
            p.fillRect(whole, Qt::black);
        if (key.shadow)
            canvasPainting::layShadow(p, screenShadow(*key.shadow, layout), {});
    });
    painter.drawImage(QPointF(0, 0), backdrop);
}

const CompositorKernels::Shadow& TrimmerPreview::screenShadow(
    const CanvasLayout::Shadow& shadow, const CanvasLayout& layout)
{
    // Made at zoom 1; a zoom only moves and scales it.
    if (m_screenShadowFor != shadow) {
        const platform::Rect& f = shadow.frame;
        m_screenShadow = CompositorKernels::screenShadow(QRectF(f.x, f.y, f.width, f.height),
            shadow.radius, shadow.opacity, shadow.blur, shadow.offsetY,
            QSize(int(std::ceil(layout.size.width)), int(std::ceil(layout.size.height))));
        m_screenShadowFor = shadow;
    }
    return m_screenShadow;
}

namespace {

// Pictures made at the size they are painted at keep decoding ahead and painting cheap. In steps
// of 64 pixels, so that resizing the window does not remake them at every pixel.
void askSize(platform::Player& player, QSizeF drawn)
{
    if (!(drawn.width() > 0) || !(drawn.height() > 0) || !std::isfinite(drawn.width())
        || !std::isfinite(drawn.height()))
        return;
    auto step = [](double side) { return std::ceil(side / 64) * 64; };
    player.setPreviewSize({ step(drawn.width()), step(drawn.height()) });
}

} // namespace

void TrimmerPreview::askPictureSize(QSizeF drawn)
{
    const auto& player = m_model.playerView().player();
    if (player && m_natural.width > 0 && m_natural.height > 0)
        askSize(*player, drawn);
}

void TrimmerPreview::askCameraPictureSize(
    const platform::Rect& target, const platform::Rect& source)
{
    // The whole camera picture at the scale its part `source` is drawn at: a drag's seeks then
    // land on pictures the camera's workers decoded ahead, as the recording's do.
    if (source.width > 0 && source.height > 0)
        askSize(*m_camera, QSizeF(target.width / source.width, target.height / source.height));
}

void TrimmerPreview::mousePressEvent(QMouseEvent* event)
{
    // Only the left button presses the camera picture or the video; another button pressed
    // during a drag leaves it alone.
    if (event->button() != Qt::LeftButton || m_pipTookPress)
        return;
    const QRectF canvas = canvasRect();
    const QPointF at = event->position() - canvas.topLeft();
    m_pipTookPress = cameraShown() && m_pip.mousePress(at, canvas.size());
    m_pressOnVideo = false;
    if (m_pipTookPress) {
        repaintPreview(); // the outline lights up at the press
        return;
    }
    if (showsVerticalStack())
        return;
    const CanvasLayout layout = layoutAt(m_drawnTime);
    m_pressOnVideo
        = layout.kind == CanvasLayout::Kind::standard && layout.screen.contains({ at.x(), at.y() });
}

void TrimmerPreview::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pipTookPress) {
        const QRectF canvas = canvasRect();
        m_pip.mouseMove(event->position() - canvas.topLeft(), canvas.size());
        repaintPreview();
    }
}

void TrimmerPreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QRectF canvas = canvasRect();
    const QPointF at = event->position() - canvas.topLeft();
    if (m_pipTookPress) {
        m_pipTookPress = false;
        m_pip.mouseRelease(at, canvas.size());
        repaintPreview();
        return;
    }
    if (!m_pressOnVideo)
        return;
    m_pressOnVideo = false;
    // The point of the recording under the pointer: where it lies in the picture as drawn,
    // padded and zoomed.
    const platform::Rect screen = layoutAt(m_drawnTime).screen;
    const auto unit
        = [](double v, double extent) { return std::clamp(v / std::max(1e-9, extent), 0.0, 1.0); };
    trimmerZoom::updateZoomCenterNormalized(m_model, m_selection,
        { unit(at.x() - screen.x, screen.width), unit(at.y() - screen.y, screen.height) });
}

} // namespace qv::ui
