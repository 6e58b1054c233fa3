#include "ui/trimmer/TrimmerPreview.h"

#include "editing/VideoTrimmerViewModel.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerView.h"
#include "platform/playback/VideoFrame.h"
#include "ui/style/DirectSurface.h"
#include "ui/style/PlayerVideoWidget.h"
#include "ui/style/ShadowSprite.h"
#include "ui/timeline/CameraPiPOverlay.h"
#include "ui/trimmer/BackgroundImageCache.h"
#include "ui/trimmer/BackgroundPainter.h"
#include "ui/trimmer/PlaybackClockReader.h"
#include "ui/trimmer/PreviewBackdrop.h"
#include "ui/trimmer/PreviewGeometry.h"
#include "ui/trimmer/TrimmerSelection.h"
#include "ui/trimmer/TrimmerZoomPreview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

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
    auto repaint = &TrimmerPreview::repaintPreview;
    connect(m_camera.get(), &platform::Player::frameChanged, this, [this] {
        // The camera follows the recording's seeks: its picture waits for the recording's.
        if ((cameraShown() || showsVerticalStack()) && !m_awaitingExactFrame.isActive())
            repaintPreview();
    });
    connect(m_images, &BackgroundImageCache::ready, this, [this] {
        ++m_imagesRevision;
        repaintPreview();
    });
    connect(&model, &VideoTrimmerViewModel::metadataChanged, this, [this] {
        ++m_metadataRevision;
        repaintPreview();
    });
    for (auto signal : { &VideoTrimmerViewModel::backgroundEnabledChanged,
             &VideoTrimmerViewModel::backgroundSettingsChanged,
             &VideoTrimmerViewModel::cursorOverlaySettingsChanged,
             &VideoTrimmerViewModel::zoomSegmentsChanged,
             &VideoTrimmerViewModel::zoomKeyframesChanged })
        connect(&model, signal, this, repaint);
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

void TrimmerPreview::setOverlayScale(double scale)
{
    if (scale == m_overlayScale)
        return;
    m_overlayScale = scale;
    if (cameraShown())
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

bool TrimmerPreview::cursorShown() const
{
    const auto* metadata = m_model.metadata();
    return m_model.cursorOverlaySettings().enabled && metadata
        && !metadata->cursorPositions.empty();
}

QRectF TrimmerPreview::canvasRect() const
{
    const QSizeF fitted = previewSize(QSizeF(QWidget::size()), targetAspect(m_settings, m_natural));
    return { QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted };
}

QTransform TrimmerPreview::zoomFor(QSizeF size) const
{
    return trimmerZoom::zoomPreviewState(
        m_model, m_drawnTime, size, m_isPlaying && !m_model.isScrubbing(), m_enableZoomPreview);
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
    painter.save();
    painter.translate(canvas.topLeft());
    if (showsVerticalStack())
        paintVerticalStack(painter, canvas.size());
    else
        paintStandard(painter, canvas.size());
    painter.restore();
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

void TrimmerPreview::paintStandard(QPainter& painter, QSizeF canvas)
{
    const StandardLayout layout
        = standardLayout(canvas, m_settings, m_natural, m_model.backgroundEnabled());
    const QRectF inner = layout.inner;
    const QTransform zoom = zoomFor(inner.size());
    const QRectF local(QPointF(0, 0), inner.size());
    QPainterPath rounded;
    rounded.addRoundedRect(local, layout.radius, layout.radius);
    // In the picture's own coordinates.
    auto paintShadow = [&](QPainter& p) {
        const QImage& shadow = m_shadow.image(
            inner.size(), layout.radius, layout.shadowRadius, layout.shadowOpacity);
        const double margin = (shadow.width() - std::ceil(inner.width())) / 2;
        p.drawImage(QPointF(-margin, -margin + layout.shadowOffsetY), shadow);
    };

    // The shadow stays in the kept backdrop while no zoom moves it.
    const bool shadowInBackdrop = layout.shadowOpacity > 0 && zoom.isIdentity();
    PreviewBackdrop::Key key = PreviewBackdrop::placed(
        canvas, painter.deviceTransform().map(QPointF(0, 0)), devicePixelRatioF());
    key.drawBackground = layout.drawBackground;
    if (layout.drawBackground) {
        key.background = m_model.backgroundSettings();
        key.imagesRevision = m_imagesRevision;
    }
    if (shadowInBackdrop) {
        key.shadowed = inner;
        key.radius = layout.radius;
        key.shadowOpacity = layout.shadowOpacity;
        key.shadowRadius = layout.shadowRadius;
        key.shadowOffsetY = layout.shadowOffsetY;
    }
    const QImage& backdrop = m_backdrop.image(key, [&](QPainter& p) {
        paintBackground(p, canvas, layout.drawBackground);
        if (shadowInBackdrop) {
            p.translate(inner.topLeft());
            paintShadow(p);
        }
    });
    painter.drawImage(-key.offset, backdrop);

    painter.save();
    painter.translate(inner.topLeft());
    painter.setTransform(zoom, true);
    if (layout.shadowOpacity > 0 && !shadowInBackdrop)
        paintShadow(painter);
    painter.setClipPath(rounded, Qt::IntersectClip);
    painter.fillRect(local, Qt::black);
    const bool fill
        = m_model.playerView().videoGravity() != platform::PlayerView::VideoGravity::resizeAspect;
    askPictureSize(local.size(), fill);
    m_paintedFrame = m_model.playerView().latestFrame();
    PlayerVideoWidget::paintFrame(painter, local, m_paintedFrame, fill);
    painter.restore();

    if (cameraShown()) {
        CameraPiPOverlay::Input input;
        input.centerNormalized = m_settings.pipCenterNormalized;
        input.widthFraction = m_settings.pipWidthFraction;
        input.overlayScale = m_overlayScale;
        input.shape = m_settings.cameraShape;
        m_pip.setInput(input);
        m_pip.paint(painter, canvas);
    }

    if (cursorShown()) {
        painter.save();
        painter.translate(inner.topLeft());
        painter.setTransform(zoom, true);
        painter.setClipPath(rounded, Qt::IntersectClip);
        paintCursor(painter, inner.size());
        painter.restore();
    }
}

void TrimmerPreview::paintVerticalStack(QPainter& painter, QSizeF canvas)
{
    const VerticalLayout layout = verticalLayout(canvas);
    PreviewBackdrop::Key key = PreviewBackdrop::placed(
        canvas, painter.deviceTransform().map(QPointF(0, 0)), devicePixelRatioF());
    key.drawBackground = true;
    key.background = m_model.backgroundSettings();
    key.imagesRevision = m_imagesRevision;
    painter.drawImage(
        -key.offset, m_backdrop.image(key, [&](QPainter& p) { paintBackground(p, canvas, true); }));

    QPainterPath cameraClip;
    cameraClip.addRoundedRect(layout.cameraContent, layout.radius, layout.radius);
    painter.save();
    painter.setClipPath(cameraClip, Qt::IntersectClip);
    painter.fillRect(layout.cameraContent, Qt::black);
    PlayerVideoWidget::paintFrame(painter, layout.cameraContent, m_camera->latestFrame(), true);
    painter.restore();

    // The screen panel zooms for its own size, so its zoomed picture stays inside the panel's
    // proportions.
    const QSizeF screen = layout.screenContent.size();
    const QTransform zoom = zoomFor(screen);
    const QRectF local(QPointF(0, 0), screen);
    QPainterPath rounded;
    rounded.addRoundedRect(local, layout.radius, layout.radius);
    painter.save();
    painter.translate(layout.screenContent.topLeft());
    painter.setTransform(zoom, true);
    painter.setClipPath(rounded, Qt::IntersectClip);
    painter.fillRect(local, Qt::black);
    askPictureSize(local.size(), true);
    m_paintedFrame = m_model.playerView().latestFrame();
    PlayerVideoWidget::paintFrame(painter, local, m_paintedFrame, true);
    if (cursorShown())
        paintCursor(painter, screen);
    painter.restore();
}

void TrimmerPreview::paintBackground(QPainter& painter, QSizeF canvas, bool drawBackground)
{
    const QRectF whole(QPointF(0, 0), canvas);
    if (drawBackground)
        backgroundPainter::paint(painter, whole, m_model.backgroundSettings(), m_images);
    else
        painter.fillRect(whole, Qt::black);
}

void TrimmerPreview::askPictureSize(QSizeF area, bool fill)
{
    const auto& player = m_model.playerView().player();
    if (!player || m_natural.width <= 0 || m_natural.height <= 0 || area.isEmpty())
        return;
    // Pictures made at the size they are painted at keep decoding ahead and painting cheap. In
    // steps of 64 pixels, so that resizing the window does not remake them at every pixel.
    const QSizeF drawn
        = QSizeF(m_natural.width, m_natural.height)
              .scaled(area, fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio)
        * devicePixelRatioF();
    auto step = [](double side) { return std::ceil(side / 64) * 64; };
    player->setPreviewSize({ step(drawn.width()), step(drawn.height()) });
}

void TrimmerPreview::paintCursor(QPainter& painter, QSizeF size)
{
    const auto* metadata = m_model.metadata();
    CursorOverlayView::Input input;
    input.currentTime = m_drawnTime;
    input.data.settings = m_model.cursorOverlaySettings();
    input.data.cursorPositions = metadata->cursorPositions;
    input.data.clickEvents = metadata->cursorClicks;
    input.data.dataRevision = m_metadataRevision;
    input.sourceVideoSize = m_natural;
    input.fitMode = CursorOverlayFitMode::aspectFill;
    m_cursor.paint(painter, { size.width(), size.height() }, input);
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
    const StandardLayout layout
        = standardLayout(canvas.size(), m_settings, m_natural, m_model.backgroundEnabled());
    const QTransform zoom = zoomFor(layout.inner.size());
    const QRectF drawn = zoom.mapRect(QRectF(QPointF(0, 0), layout.inner.size()))
                             .translated(layout.inner.topLeft());
    m_pressOnVideo = drawn.contains(at);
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
    // The point of the recording under the pointer: the picture's drawn rectangle with its
    // padding and the zoom taken out.
    const StandardLayout layout
        = standardLayout(canvas.size(), m_settings, m_natural, m_model.backgroundEnabled());
    const QTransform zoom = zoomFor(layout.inner.size());
    trimmerZoom::updateZoomCenterNormalized(
        m_model, m_selection, sourcePointAt(at, layout.inner, zoom));
}

} // namespace qv::ui
