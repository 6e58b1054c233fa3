#pragma once
// The user's background picture at the size a preview draws it: read and decoded on a worker,
// once per file and size, scaled to fill the size and cropped equally on both sides. A file that
// is not a readable regular file decoding as an image gives nothing (the preview draws black).
// Thread: main; decoding runs on a worker and ready() comes back on the main thread.

#include <QImage>
#include <QObject>
#include <QSize>

#include <filesystem>
#include <map>
#include <optional>
#include <utility>

namespace qv::ui {

class BackgroundImageCache : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The picture when decoded (a null image when the file gives none); nothing while it is
    // being decoded, after asking for it.
    std::optional<QImage> image(const std::filesystem::path& file, QSize size);
    int decodesStarted() const { return m_decodes; }

    // Aspect fill of `size`, cropped equally on both sides.
    static QImage fill(const QImage& source, QSize size);

signals:
    void ready();

private:
    using Key = std::pair<std::filesystem::path, std::pair<int, int>>;
    std::map<Key, std::optional<QImage>> m_images; // nothing: decoding
    int m_decodes = 0;
};

} // namespace qv::ui
