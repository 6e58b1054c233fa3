#pragma once
// The trimmer preview's backdrop kept as one picture: the canvas (the export's background, or
// black), and the screen's shadow while no zoom moves it. A gradient or a picture and a blurred
// shadow cost more to paint than to copy, and they change only when the canvas, the settings or
// a decoded picture do. In the canvas's device pixels.
// Thread: main.

#include "export/CanvasLayout.h"
#include "model/BackgroundSettings.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>

class QPainter;

namespace qv::ui {

class PreviewBackdrop {
public:
    // Everything the picture shows: equal keys, the same pixels.
    struct Key {
        QSize pixels;
        std::optional<BackgroundSettings> background; // none: black
        std::uint64_t imagesRevision = 0; // the background pictures decoded so far
        std::optional<CanvasLayout::Shadow> shadow; // the screen's, in the picture's pixels
        bool operator==(const Key&) const = default;
    };

    // The picture for `key`, painted by `paint` in its pixels when it differs from the last one
    // asked for.
    const QImage& image(const Key& key, const std::function<void(QPainter&)>& paint);

private:
    QImage m_image;
    Key m_key;
    bool m_valid = false;
};

} // namespace qv::ui
