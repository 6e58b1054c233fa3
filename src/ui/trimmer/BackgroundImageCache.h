#pragma once
// The user's background picture at the size a preview draws it: read and decoded on a worker,
// once per file and size while kept, scaled to fill the size and cropped equally on both sides.
// A file that is not a readable regular file decoding as an image gives nothing (the preview
// draws black). Only the pictures asked for last are kept, as every step of a resize asks for a
// new size: at most kKeptPictures and kKeptBytes of pixels, the latest one whatever its size.
// Thread: main; decoding runs on a worker and ready() comes back on the main thread.

#include <QImage>
#include <QObject>
#include <QSize>

#include <cstddef>
#include <filesystem>
#include <list>
#include <optional>
#include <utility>

namespace qv::ui {

class BackgroundImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kKeptPictures = 4;
    static constexpr qsizetype kKeptBytes = 64 << 20;

    using QObject::QObject;

    // The picture when decoded (a null image when the file gives none); nothing while it is
    // being decoded, after asking for it.
    std::optional<QImage> image(const std::filesystem::path& file, QSize size);
    int decodesStarted() const { return m_decodes; }
    std::size_t picturesKept() const { return m_images.size(); }
    qsizetype bytesKept() const;

    // Aspect fill of `size`, cropped equally on both sides.
    static QImage fill(const QImage& source, QSize size);

signals:
    void ready();

private:
    using Key = std::pair<std::filesystem::path, std::pair<int, int>>;
    struct Entry {
        Key key;
        std::optional<QImage> image; // nothing: decoding
    };
    // Lets the pictures asked for longest ago go, down to the bounds; never the latest.
    void trim();

    std::list<Entry> m_images; // the latest asked for first
    int m_decodes = 0;
};

} // namespace qv::ui
