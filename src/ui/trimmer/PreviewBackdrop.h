#pragma once
// The trimmer preview's backdrop kept as one picture: the background, and the recording's
// shadow while no zoom moves it. A gradient or a picture and a blurred shadow cost more to paint
// than to copy, and they change only when the canvas, the settings or a decoded picture do.
// Thread: main.

#include "model/BackgroundSettings.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <functional>

class QPainter;

namespace qv::ui {

class PreviewBackdrop {
public:
    // Everything the picture shows: equal keys, the same pixels.
    struct Key {
        QSize pixels; // the picture in device pixels
        double devicePixelRatio = 1;
        QPointF offset; // of the canvas's origin from the picture's, in points, under a pixel
        bool drawBackground = false;
        BackgroundSettings background;
        std::uint64_t imagesRevision = 0; // the background pictures decoded so far
        QRectF shadowed; // the rectangle casting the shadow; empty for none
        double radius = 0, shadowOpacity = 0, shadowRadius = 0, shadowOffsetY = 0;
        bool operator==(const Key&) const = default;
    };

    // The picture for `key`, painted by `paint` in the canvas's points when it differs from the
    // last one asked for. Drawn at -key.offset in the canvas, it lies on whole device pixels.
    const QImage& image(const Key& key, const std::function<void(QPainter&)>& paint);

    // The key's placement for a canvas of `size` whose origin the painter puts at
    // `deviceOrigin` (device pixels).
    static Key placed(QSizeF size, QPointF deviceOrigin, double devicePixelRatio);

private:
    QImage m_image;
    Key m_key;
    bool m_valid = false;
};

} // namespace qv::ui
