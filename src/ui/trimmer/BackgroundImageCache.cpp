/*
 * Keeps decoded background pictures in a list ordered by last request. image() answers from the
 * list or enters an empty entry and queues the decoding; the result returns to the main thread,
 * fills the entry if it is still listed, and emits ready(), after which asking again finds it.
 */
#include "ui/trimmer/BackgroundImageCache.h"

#include "platform/core/FileSystem.h"
#include "platform/core/MainThread.h"
#include "platform/core/SerialQueue.h"

#include <QImageReader>
#include <QPointer>

#include <algorithm>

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
    // A 400 by 200 source for a 100 by 100 size becomes 200 by 100, then loses 50 columns on each
    // side.
    const QImage scaled
        = source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int x = (scaled.width() - size.width()) / 2;
    const int y = (scaled.height() - size.height()) / 2;
    return scaled.copy(x, y, size.width(), size.height());
}

std::optional<QImage> BackgroundImageCache::image(const std::filesystem::path& file, QSize size)
{
    const Key key { file, { size.width(), size.height() } };
    const auto sameKey = [&](const Entry& entry) { return entry.key == key; };
    if (const auto found = std::find_if(m_images.begin(), m_images.end(), sameKey);
        found != m_images.end()) {
        // splice() relinks the entry without copying it, so `found` stays valid.
        m_images.splice(m_images.begin(), m_images, found);
        return found->image;
    }
    // Entered before decoding, so repeated requests find it and start no second decoding.
    m_images.push_front({ key, std::nullopt });
    trim();
    ++m_decodes;
    // The cache may be destroyed before the result arrives; the pointer is then null.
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
            // A size let go while decoding is no longer shown: its picture is not kept.
            const auto found = std::find_if(self->m_images.begin(), self->m_images.end(),
                [&](const Entry& entry) { return entry.key == key; });
            if (found == self->m_images.end())
                return;
            // A failed decoding is kept as a null image, so it is not retried while listed.
            found->image = decoded;
            // The picture's bytes count only from now on, so the bounds are applied again.
            self->trim();
            emit self->ready();
        });
    });
    return std::nullopt;
}

qsizetype BackgroundImageCache::bytesKept() const
{
    qsizetype bytes = 0;
    for (const auto& entry : m_images)
        bytes += entry.image ? entry.image->sizeInBytes() : 0;
    return bytes;
}

void BackgroundImageCache::trim()
{
    while (m_images.size() > 1 && (m_images.size() > kKeptPictures || bytesKept() > kKeptBytes))
        m_images.pop_back();
}

} // namespace qv::ui
