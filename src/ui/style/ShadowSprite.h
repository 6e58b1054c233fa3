#pragma once
// A soft drop shadow drawn once and kept: a black rounded rectangle (or ellipse) at an opacity,
// blurred, in an alpha image with a margin around it for the blur. Asked again for the same
// shape it hands back the same image, so a shadow costs one image draw per paint.
// Thread: main.

#include <QImage>
#include <QSizeF>

namespace qv::ui {

class ShadowSprite {
public:
    // The shadow of a `size` shape whose top-left corner lies `margin()` pixels into the image.
    const QImage& image(
        QSizeF size, double cornerRadius, double blur, double opacity, bool ellipse = false);
    int margin() const { return m_margin; }

private:
    QImage m_image;
    QSizeF m_size;
    double m_radius = -1, m_blur = -1, m_opacity = -1;
    bool m_ellipse = false;
    int m_margin = 0;
};

} // namespace qv::ui
