#pragma once
// The windows of the post-recording preview cards (PreviewView): at most one per recording
// file, each a small borderless floating window in the bottom-right corner of the primary
// screen that never takes the focus and shows on every workspace. Without a given picture it makes
// the card's thumbnail: a video's first frame, a waveform for an audio file, or the file's icon. A
// process-wide object; closeAllPreviews() empties it. Thread: main (the video frame is decoded on
// the calling thread).

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

namespace qv {
class TrimmerWindows;
}

namespace qv::ui {

class PreviewManager {
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 200;
    static constexpr int kInset = 20;

    static PreviewManager& shared();

    // Opens a card for the file, replacing an open card for the same file.
    void showPreview(
        const std::filesystem::path& fileURL, std::optional<QImage> thumbnail = std::nullopt);
    // Closes every card window at once, without the fade.
    void closeAllPreviews();
    // The trimmer a card's "Trim" opens: the application's trimmer windows
    // (VideoTrimmerManager) unless another is set.
    void setTrimmer(std::shared_ptr<TrimmerWindows> trimmer) { m_trimmer = std::move(trimmer); }

    // The open card windows (tests look at them).
    QWidget* previewWindow(const std::filesystem::path& fileURL) const;
    std::size_t previewCount() const { return m_previewWindows.size(); }

    // The picture of a file: always an image.
    static QImage generateThumbnail(const std::filesystem::path& fileURL);
    // The first frame of a movie, at most 300 by 200 pixels; none when it can't be read.
    static std::optional<QImage> generateVideoThumbnail(const std::filesystem::path& fileURL);

private:
    PreviewManager();
    void forget(const std::filesystem::path& fileURL, const QWidget* window);

    std::map<std::filesystem::path, QPointer<QWidget>> m_previewWindows;
    std::shared_ptr<TrimmerWindows> m_trimmer;
};

} // namespace qv::ui
