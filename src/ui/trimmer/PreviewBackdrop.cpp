/*
 * Caches one painted image and repaints it only when the key differs.
 */
#include "ui/trimmer/PreviewBackdrop.h"

#include <QPainter>

namespace qv::ui {

const QImage& PreviewBackdrop::image(const Key& key, const std::function<void(QPainter&)>& paint)
{
    if (m_valid && key == m_key)
        return m_image;
    // Reuses the buffer only if no copy shares it, since filling a shared one would first detach
    // it.
    if (m_image.size() != key.pixels || !m_image.isDetached())
        m_image = QImage(key.pixels, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    {
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
    }
    m_key = key;
    m_valid = true;
    return m_image;
}

} // namespace qv::ui
