#include "ui/trimmer/BackgroundImageCache.h"

#include "platform/core/FileSystem.h"
#include "platform/core/MainThread.h"
#include "platform/core/SerialQueue.h"

#include <QImageReader>
#include <QPointer>

namespace qv::ui {
namespace {

platform::SerialQueue& decodeQueue()
{
    static platform::SerialQueue queue("com.quorvantelis.trimmer.background");
    return queue;
}

} // namespace

QImage BackgroundImageCache::fill(const QImage& source, QSize size)
{
    if (source.isNull() || size.isEmpty())
        return {};
    const QImage scaled
        = source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int x = (scaled.width() - size.width()) / 2;
    const int y = (scaled.height() - size.height()) / 2;
    return scaled.copy(x, y, size.width(), size.height());
}

std::optional<QImage> BackgroundImageCache::image(const std::filesystem::path& file, QSize size)
{
    const Key key { file, { size.width(), size.height() } };
    if (const auto found = m_images.find(key); found != m_images.end())
        return found->second;
    m_images.emplace(key, std::nullopt);
    ++m_decodes;
    QPointer<BackgroundImageCache> self(this);
    decodeQueue().async([self, key, file, size] {
        QImage decoded;
        if (platform::isReadableImageFile(file)) {
            QImageReader reader(QString::fromStdString(file.string()));
            reader.setAutoTransform(true);
            decoded = fill(reader.read(), size);
        }
        platform::runOnMain([self, key, decoded] {
            if (!self)
                return;
            self->m_images[key] = decoded;
            emit self->ready();
        });
    });
    return std::nullopt;
}

} // namespace qv::ui
