#include "ui/trimmer/PreviewBackdrop.h"

#include <QPainter>

#include <cmath>

namespace qv::ui {

const QImage& PreviewBackdrop::image(const Key& key, const std::function<void(QPainter&)>& paint)
{
    if (m_valid && key == m_key)
        return m_image;
    if (m_image.size() != key.pixels || !m_image.isDetached())
        m_image = QImage(key.pixels, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(key.devicePixelRatio);
    m_image.fill(Qt::transparent);
    {
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(key.offset);
        paint(painter);
    }
    m_key = key;
    m_valid = true;
    return m_image;
}

PreviewBackdrop::Key PreviewBackdrop::placed(
    QSizeF size, QPointF deviceOrigin, double devicePixelRatio)
{
    Key key;
    key.devicePixelRatio = devicePixelRatio;
    const QPointF below(std::floor(deviceOrigin.x()), std::floor(deviceOrigin.y()));
    key.offset = (deviceOrigin - below) / devicePixelRatio;
    key.pixels
        = QSize(static_cast<int>(std::ceil((size.width() + key.offset.x()) * devicePixelRatio)),
            static_cast<int>(std::ceil((size.height() + key.offset.y()) * devicePixelRatio)));
    return key;
}

} // namespace qv::ui
