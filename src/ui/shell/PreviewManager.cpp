/*
 * Shows a small card for a finished file in the lower right corner of the primary screen, without
 * taking the keyboard focus. A map from path to window keeps at most one registered card per file:
 * showing a file again closes its earlier card first. Each window deletes itself on close and
 * tells the manager beforehand, so its entry goes while the window still exists. The picture is
 * the caller's thumbnail or, failing that, a video frame, a waveform symbol or a file icon.
 */
#include "ui/shell/PreviewManager.h"

#include "platform/core/Console.h"
#include "platform/playback/AssetImageGenerator.h"
#include "platform/x11/Compositing.h"
#include "ui/shell/FileExtension.h"
#include "ui/shell/PreviewView.h"
#include "ui/style/FloatingWindow.h"
#include "ui/style/Symbol.h"
#include "ui/style/WindowShadow.h"
#include "ui/trimmer/VideoTrimmerManager.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

namespace qv::ui {

namespace {

constexpr std::array<std::string_view, 3> kVideoExtensions { "mov", "mp4", "m4v" };
constexpr std::array<std::string_view, 6> kAudioExtensions { "m4a", "mp3", "aac", "flac", "ogg",
    "qma" };

// The comparison is exact, so the extension must come in lower case and without its dot, as the
// tables are written.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, const std::string& ext)
{
    return std::find(set.begin(), set.end(), ext) != set.end();
}

// A card's window: tells its manager synchronously when it is about to close.
class PreviewWindow : public QWidget {
public:
    std::function<void()> willClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Runs before the base class handles the event, while the window is still alive. The test
        // is needed because calling an empty std::function throws.
        if (willClose)
            willClose();
        QWidget::closeEvent(event);
    }
};

} // namespace

PreviewManager::PreviewManager()
    : m_trimmer(VideoTrimmerManager::sharedPointer())
{
}

PreviewManager& PreviewManager::shared()
{
    static PreviewManager manager;
    return manager;
}

QWidget* PreviewManager::previewWindow(const std::filesystem::path& fileURL) const
{
    const auto found = m_previewWindows.find(fileURL);
    return found == m_previewWindows.end() ? nullptr : found->second.data();
}

void PreviewManager::forget(const std::filesystem::path& fileURL, const QWidget* window)
{
    const auto found = m_previewWindows.find(fileURL);
    // The window is compared too, so a card that closes late cannot remove the entry of a newer
    // card for the same file.
    if (found != m_previewWindows.end() && found->second.data() == window)
        m_previewWindows.erase(found);
}

void PreviewManager::showPreview(
    const std::filesystem::path& fileURL, std::optional<QImage> thumbnail)
{
    if (QWidget* open = previewWindow(fileURL))
        open->close(); // at once, no fade; its handler forgets it
    // Also drops an entry whose window is already gone, for which previewWindow returned null and
    // no close handler ran.
    m_previewWindows.erase(fileURL);

    const QImage picture = thumbnail ? *thumbnail : generateThumbnail(fileURL);
    auto* window = new PreviewWindow;
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_DeleteOnClose);
    FloatingWindow::showOnEveryWorkspace(*window);
    WindowShadow::refuseCompositorShadow(*window);
    // Transparent pixels need a compositing manager to blend them with what lies behind; without
    // one the window stays opaque.
    if (platform::hasCompositingManager())
        window->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PreviewView(fileURL, picture, m_trimmer, window));
    window->resize(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect visible = screen->availableGeometry();
        // Adds position and width rather than using right(), which in QRect is one less: an area
        // starting at 0 and 1920 wide has right() 1919. The position does not depend on other
        // cards, so cards of different files lie on top of each other.
        window->move(visible.x() + visible.width() - kWidth - kInset,
            visible.y() + visible.height() - kHeight - kInset);
    }
    m_previewWindows[fileURL] = window;
    // The path is copied into the handler, since the caller's reference may not outlive this call.
    // The window pointer serves only for the comparison in forget.
    window->willClose = [this, fileURL, window] { forget(fileURL, window); };
    window->show();
    window->raise();
}

void PreviewManager::closeAllPreviews()
{
    // Works on a copy, because each close runs forget, which erases from the map and would
    // invalidate the iterator of a loop over it.
    const auto windows = m_previewWindows;
    for (const auto& [url, window] : windows)
        if (window)
            window->close();
    m_previewWindows.clear();
}

// Tries the kinds in turn and falls through on failure: a "mov" file whose frame cannot be read is
// not in the audio table either, so it ends with its file icon.
QImage PreviewManager::generateThumbnail(const std::filesystem::path& fileURL)
{
    const std::string ext = lowerExtension(fileURL);
    if (contains(kVideoExtensions, ext))
        if (auto frame = generateVideoThumbnail(fileURL))
            return *frame;
    if (contains(kAudioExtensions, ext)) {
        QImage waveform = Symbol::pixmap(QStringLiteral("waveform"), 128, Qt::gray).toImage();
        waveform.setText(QStringLiteral("Description"), QStringLiteral("Audio"));
        return waveform;
    }
    const QIcon icon = QFileIconProvider().icon(QFileInfo(QString::fromStdString(fileURL)));
    QImage image = icon.pixmap(128, 128).toImage();
    // A file's own icon may have no picture to give; the generic file icon then takes its place.
    if (image.isNull())
        image = QFileIconProvider().icon(QFileIconProvider::File).pixmap(128, 128).toImage();
    return image;
}

// A failure is written to the console and returned as an empty optional, so the card still appears
// with another picture.
std::optional<QImage> PreviewManager::generateVideoThumbnail(const std::filesystem::path& fileURL)
{
    auto result = platform::AssetImageGenerator::copyFirstImage(fileURL, QSize(kWidth, kHeight));
    if (auto* error = std::get_if<platform::MediaError>(&result)) {
        platform::consoleLine("Failed to generate thumbnail: " + error->message);
        return std::nullopt;
    }
    return std::get<QImage>(std::move(result));
}

} // namespace qv::ui
