#include "export/CompositorFrameRenderer.h"

#include "platform/writer/YuvFrameConverter.h"

#include <QPainter>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace qv {

namespace {

bool isWhole(double value)
{
    return std::abs(value - std::round(value)) < 1e-9;
}

// The whole pixels of `rect` inside `clip` and the target: what a decoded frame drawn there
// writes.
QRect drawnPixels(QSize target, const QRectF& rect, const QRectF& clip)
{
    const QRectF visible
        = rect.intersected(clip).intersected(QRectF(QPointF(0, 0), QSizeF(target)));
    return QRect(QPoint(int(std::round(visible.left())), int(std::round(visible.top()))),
        QPoint(int(std::round(visible.right())) - 1, int(std::round(visible.bottom())) - 1));
}

// The canvas's rows into the target, but for `skip`, which the caller covers whole.
void layCanvas(const CompositorFramePlan& plan, QImage& target, const QRect& skip)
{
    const QImage* canvas = plan.canvas.get();
    if (!canvas || canvas->size() != target.size() || canvas->format() != target.format()) {
        target.fill(Qt::black);
        if (canvas) {
            QPainter painter(&target);
            painter.drawImage(QPoint(0, 0), *canvas);
        }
        return;
    }
    const auto bytes = static_cast<std::size_t>(target.width()) * 4;
    for (int y = 0; y < target.height(); ++y) {
        uchar* line = target.scanLine(y);
        const uchar* from = canvas->constScanLine(y);
        if (y < skip.top() || y > skip.bottom() || skip.isEmpty()) {
            std::memcpy(line, from, bytes);
            continue;
        }
        std::memcpy(line, from, std::size_t(skip.left()) * 4);
        const std::size_t right = std::size_t(skip.right() + 1) * 4;
        std::memcpy(line + right, from + right, bytes - right);
    }
}

// A decoded frame converted straight into the target: the whole pixels of `rect` inside `clip`
// and the target, from the matching part of `source`. False when it could not be converted.
bool convertInto(QImage& target, const platform::YuvFrame& frame, const QRectF& rect,
    const QRectF& source, const QRectF& clip, platform::YuvFrameConverter& converter)
{
    const QRect pixels = drawnPixels(target.size(), rect, clip);
    if (pixels.width() <= 0 || pixels.height() <= 0 || rect.width() <= 0 || rect.height() <= 0)
        return true;
    const double kx = source.width() / rect.width(), ky = source.height() / rect.height();
    const double sx = source.x() + (pixels.x() - rect.x()) * kx;
    const double sy = source.y() + (pixels.y() - rect.y()) * ky;
    const int x0 = int(std::floor(sx + 1e-6)), y0 = int(std::floor(sy + 1e-6));
    const int w = std::max(1, int(std::round(pixels.width() * kx)));
    const int h = std::max(1, int(std::round(pixels.height() * ky)));
    return converter.toBgra(frame, x0, y0, w, h, target.scanLine(pixels.y()) + pixels.x() * 4,
        int(target.bytesPerLine()), pixels.width(), pixels.height(), target.width() - pixels.x());
}

// Draws `source` of `picture` into `rect`, clipped to `clip`, with its corners rounded.
// False when a decoded frame could not be converted.
bool drawRounded(QImage& target, const SourcePicture& picture, const QRectF& rect,
    const QRectF& source, const QRectF& clip, const QRectF& rounded, double radius,
    platform::YuvFrameConverter& converter)
{
    const auto corners = CompositorKernels::saveCorners(target, rounded, radius);
    bool drawn = true;
    if (picture.frame) {
        drawn = convertInto(target, *picture.frame, rect, source, clip, converter);
    } else {
        QPainter painter(&target);
        painter.setClipRect(clip);
        const bool whole = source == QRectF(picture.image.rect()) && rect.size() == source.size()
            && isWhole(rect.x()) && isWhole(rect.y());
        if (whole) {
            painter.drawImage(
                QPoint(int(std::round(rect.x())), int(std::round(rect.y()))), picture.image);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(rect, picture.image, source);
        }
    }
    CompositorKernels::restoreOutside(target, corners, rounded, radius);
    return drawn;
}

void layShadow(
    QImage& target, const CompositorKernels::Shadow& shadow, double scale, QPointF offset)
{
    QPainter painter(&target);
    const bool plain = scale == 1 && isWhole(offset.x()) && isWhole(offset.y());
    if (!plain)
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const auto& piece : shadow.pieces) {
        if (plain) {
            painter.drawImage(
                piece.position + QPoint(int(std::round(offset.x())), int(std::round(offset.y()))),
                piece.image);
        } else {
            const QRectF rect(
                QPointF(piece.position) * scale + offset, QSizeF(piece.image.size()) * scale);
            painter.drawImage(rect, piece.image);
        }
    }
}

// The standard layout's layers over the screen: the cursor with its shadow, then the camera
// with its own.
void drawOverlays(
    const CompositorFramePlan& plan, QImage& target, platform::YuvFrameConverter& converter)
{
    if (plan.cursor) {
        plan.cursor->shadow.blendInto(target, plan.cursor->pixel);
        plan.cursor->cursor.blendInto(target, plan.cursor->pixel);
    }
    if (plan.cameraOverlay && !plan.camera.isNull()) {
        const auto& camera = *plan.cameraOverlay;
        if (camera.shadow)
            layShadow(target, *camera.shadow, 1, {});
        drawRounded(target, plan.camera, camera.frame, camera.source, camera.frame, camera.frame,
            camera.radius, converter);
    }
}

// The pixels the decoded screen covers whole in the standard layout: its drawn pixels less the
// rows of its rounded corners, whose canvas the corners blend with. Empty when it is no decoded
// frame.
QRect screenCover(const CompositorFramePlan& plan, const QImage& target)
{
    if (plan.layout != CompositorFramePlan::Layout::standard || !plan.screen.frame
        || !(plan.screenRect.width() > 0) || !(plan.screenRect.height() > 0))
        return {};
    const QRect pixels
        = drawnPixels(target.size(), plan.screenRect, QRectF(QPointF(0, 0), QSizeF(target.size())));
    const int corner = plan.screenRadius > 0 ? int(std::ceil(plan.screenRadius)) + 1 : 0;
    return pixels.adjusted(0, corner, 0, -corner);
}

// `cover` is where the canvas was left out for the screen: laid after all when the screen could
// not be drawn.
void drawStandard(const CompositorFramePlan& plan, QImage& target,
    platform::YuvFrameConverter& converter, const QRect& cover)
{
    if (plan.screenShadow)
        layShadow(target, *plan.screenShadow, plan.shadowScale, plan.shadowOffset);
    const QRectF whole(QPointF(0, 0), QSizeF(target.size()));
    if (!drawRounded(target, plan.screen, plan.screenRect, QRectF(plan.screen.rect()), whole,
            plan.screenRect, plan.screenRadius, converter)
        && !cover.isEmpty()) {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(cover.topLeft(), *plan.canvas, cover);
    }
    drawOverlays(plan, target, converter);
}

void drawStack(
    const CompositorFramePlan& plan, QImage& target, platform::YuvFrameConverter& converter)
{
    for (const auto* pane : { &plan.cameraPane, &plan.screenPane }) {
        const SourcePicture& picture = pane == &plan.cameraPane ? plan.camera : plan.screen;
        drawRounded(target, picture, pane->target, pane->source, pane->pane, pane->pane,
            plan.paneRadius, converter);
    }
    if (plan.cursor)
        plan.cursor->cursor.blendInto(target, plan.cursor->pixel);
}

// The source part of `picture` that `rect` (showing `source` of it) puts into `pixels`.
QRect sourcePart(const QRectF& rect, const QRectF& source, const QRect& pixels)
{
    const double kx = source.width() / rect.width(), ky = source.height() / rect.height();
    const double sx = source.x() + (pixels.x() - rect.x()) * kx;
    const double sy = source.y() + (pixels.y() - rect.y()) * ky;
    return QRect(int(std::floor(sx + 1e-6)), int(std::floor(sy + 1e-6)),
        std::max(1, int(std::round(pixels.width() * kx))),
        std::max(1, int(std::round(pixels.height() * ky))));
}

// `rect` grown, or shrunk, to the even grid that 4:2:0 chroma samples lie on.
QRect evenOutside(const QRect& rect)
{
    if (rect.isEmpty())
        return {};
    const int left = rect.left() & ~1, top = rect.top() & ~1;
    return QRect(
        QPoint(left, top), QPoint(((rect.right() + 2) & ~1) - 1, ((rect.bottom() + 2) & ~1) - 1));
}

QRect evenInside(const QRect& rect)
{
    if (rect.isEmpty())
        return {};
    const int left = (rect.left() + 1) & ~1, top = (rect.top() + 1) & ~1;
    const int right = (rect.right() + 1) & ~1, bottom = (rect.bottom() + 1) & ~1; // past the end
    if (right <= left || bottom <= top)
        return {};
    return QRect(left, top, right - left, bottom - top);
}

// Where the cursor's and the camera's layers draw, one box each (their pieces overlap): whole
// pixels, grown by one for rounding.
std::vector<QRect> overlayBoxes(const CompositorFramePlan& plan)
{
    std::vector<QRect> boxes;
    if (plan.cursor) {
        QRect box;
        for (const SpriteBuffer* sprite : { &plan.cursor->shadow, &plan.cursor->cursor })
            if (!sprite->isEmpty())
                box |= QRect(plan.cursor->pixel.x() + sprite->originX() - 1,
                    plan.cursor->pixel.y() + sprite->originY() - 1, sprite->width() + 2,
                    sprite->height() + 2);
        boxes.push_back(box);
    }
    if (plan.cameraOverlay && !plan.camera.isNull()) {
        const QRectF& frame = plan.cameraOverlay->frame;
        QRect box(QPoint(int(std::floor(frame.left())) - 1, int(std::floor(frame.top())) - 1),
            QPoint(int(std::ceil(frame.right())), int(std::ceil(frame.bottom()))));
        if (plan.cameraOverlay->shadow)
            for (const auto& piece : plan.cameraOverlay->shadow->pieces)
                box |= QRect(piece.position - QPoint(1, 1), piece.image.size() + QSize(2, 2));
        boxes.push_back(box);
    }
    return boxes;
}

// The frame outside `inner`, in up to four bands: above, below, left and right of it.
std::vector<QRect> around(const QRect& outer, const QRect& inner)
{
    std::vector<QRect> bands;
    const auto add = [&](const QRect& band) {
        if (!band.isEmpty())
            bands.push_back(band);
    };
    add(QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), inner.top() - 1)));
    add(QRect(QPoint(outer.left(), inner.bottom() + 1), QPoint(outer.right(), outer.bottom())));
    add(QRect(QPoint(outer.left(), inner.top()), QPoint(inner.left() - 1, inner.bottom())));
    add(QRect(QPoint(inner.right() + 1, inner.top()), QPoint(outer.right(), inner.bottom())));
    return bands;
}

} // namespace

// The decoded screen is scaled in 4:2:0 into its pixels, which it covers whole but for its
// corners' rows; the rest (canvas, shadow, the screen's corners and edges up to the even grid)
// and the boxes of the cursor and the camera are drawn in `scratch` as the BGRA path draws
// them, the screen there taken back from the frame so that no seam shows, and converted.
std::shared_ptr<const platform::YuvFrame> CompositorFrameRenderer::planarFrame(
    const CompositorFramePlan& plan, QImage& scratch, platform::YuvFrameConverter& converter)
{
    const QImage* canvas = plan.canvas.get();
    const QSize size = plan.outputSize;
    if (plan.layout != CompositorFramePlan::Layout::standard || !plan.screen.frame || !canvas
        || canvas->size() != size || canvas->format() != QImage::Format_RGB32
        || size.width() % 2 != 0 || size.height() % 2 != 0 || !(plan.screenRect.width() > 0)
        || !(plan.screenRect.height() > 0))
        return nullptr;
    const QRect whole(QPoint(0, 0), size);
    const QRect pixels = drawnPixels(size, plan.screenRect, QRectF(whole));
    const int corner = plan.screenRadius > 0 ? int(std::ceil(plan.screenRadius)) + 1 : 0;
    const QRect scaled = evenOutside(pixels).intersected(whole);
    const QRect cover = evenInside(pixels.adjusted(0, corner, 0, -corner));
    if (cover.isEmpty() || scaled.isEmpty())
        return nullptr;
    // The same part of the screen into the same pixels as the BGRA path.
    const QRect part = sourcePart(plan.screenRect, QRectF(plan.screen.rect()), pixels);
    auto frame
        = converter.scaledInto(*plan.screen.frame, part.x(), part.y(), part.width(), part.height(),
            size.width(), size.height(), pixels.x(), pixels.y(), pixels.width(), pixels.height());
    if (!frame)
        return nullptr;

    // The boxes over the screen that the overlays draw into.
    std::vector<QRect> boxes;
    for (const QRect& box : overlayBoxes(plan))
        if (const QRect inside = evenOutside(box.intersected(whole)).intersected(cover);
            !inside.isEmpty())
            boxes.push_back(inside);

    if (scratch.size() != size || scratch.format() != QImage::Format_RGB32)
        scratch = QImage(size, QImage::Format_RGB32);
    layCanvas(plan, scratch, cover);
    if (plan.screenShadow)
        layShadow(scratch, *plan.screenShadow, plan.shadowScale, plan.shadowOffset);
    const auto corners
        = CompositorKernels::saveCorners(scratch, plan.screenRect, plan.screenRadius);
    // The screen's rectangle on the even grid reaches a pixel past its own on odd edges: those
    // keep the canvas and the shadow.
    std::vector<std::pair<QRect, QImage>> beside;
    for (const QRect& band : around(scaled, pixels))
        beside.emplace_back(band, scratch.copy(band));
    uchar* bits = scratch.bits();
    const int stride = int(scratch.bytesPerLine());
    std::vector<QRect> screenBack = around(scaled, cover);
    screenBack.insert(screenBack.end(), boxes.begin(), boxes.end());
    for (const QRect& r : screenBack)
        platform::YuvFrameConverter::toBgra709(
            *frame, r.x(), r.y(), r.width(), r.height(), bits, stride);
    for (const auto& [band, saved] : beside) {
        QPainter painter(&scratch);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(band.topLeft(), saved);
    }
    CompositorKernels::restoreOutside(scratch, corners, plan.screenRect, plan.screenRadius);
    drawOverlays(plan, scratch, converter);
    std::vector<QRect> drawn = around(whole, cover);
    drawn.insert(drawn.end(), boxes.begin(), boxes.end());
    const uchar* picture = scratch.constBits();
    for (const QRect& r : drawn)
        platform::YuvFrameConverter::fromBgra(
            picture, stride, *frame, r.x(), r.y(), r.width(), r.height());
    return frame;
}

bool CompositorFrameRenderer::showsScreenAlone(const CompositorFramePlan& plan)
{
    const QRectF& r = plan.screenRect;
    const bool coversOutput = std::abs(r.x()) < 1e-9 && std::abs(r.y()) < 1e-9
        && std::abs(r.width() - plan.outputSize.width()) < 1e-9
        && std::abs(r.height() - plan.outputSize.height()) < 1e-9;
    const bool cameraShown = plan.cameraOverlay && !plan.camera.isNull();
    return plan.layout == CompositorFramePlan::Layout::standard && plan.screen.frame
        && plan.screen.rect().size() == plan.outputSize && coversOutput && !(plan.screenRadius > 0)
        && !plan.screenShadow && !plan.cursor && !cameraShown;
}

std::shared_ptr<const platform::YuvFrame> CompositorFrameRenderer::encoderFrame(
    const CompositorFramePlan& plan, QImage& scratch, platform::YuvFrameConverter& converter)
{
    if (showsScreenAlone(plan))
        if (auto frame = converter.encoderFrame(
                *plan.screen.frame, plan.outputSize.width(), plan.outputSize.height()))
            return frame;
    if (auto frame = planarFrame(plan, scratch, converter))
        return frame;
    render(plan, scratch, &converter);
    return converter.convert(scratch.constBits(), static_cast<int>(scratch.bytesPerLine()),
        scratch.width(), scratch.height(), plan.outputSize.width(), plan.outputSize.height());
}

void CompositorFrameRenderer::render(
    const CompositorFramePlan& plan, QImage& target, platform::YuvFrameConverter* converter)
{
    std::unique_ptr<platform::YuvFrameConverter> own;
    if (!converter) {
        own = std::make_unique<platform::YuvFrameConverter>();
        converter = own.get();
    }
    if (target.size() != plan.outputSize || target.format() != QImage::Format_RGB32)
        target = QImage(plan.outputSize, QImage::Format_RGB32);
    // The screen covers most of the canvas: its part there is not copied only to be drawn over.
    const QRect cover = plan.canvas && plan.canvas->size() == target.size()
            && plan.canvas->format() == target.format()
        ? screenCover(plan, target)
        : QRect();
    layCanvas(plan, target, cover);
    switch (plan.layout) {
    case CompositorFramePlan::Layout::canvasOnly:
        return;
    case CompositorFramePlan::Layout::standard:
        if (!plan.screen.isNull())
            drawStandard(plan, target, *converter, cover);
        return;
    case CompositorFramePlan::Layout::verticalStack:
        if (!plan.screen.isNull() && !plan.camera.isNull())
            drawStack(plan, target, *converter);
        return;
    }
}

} // namespace qv
