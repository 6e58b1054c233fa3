/*
 * Opens trimmer windows, keeping one entry per movie path, and closes them singly or together. An
 * opened window enters m_openTrimmers and leaves it through its closed signal, so closing code
 * never erases entries itself. The setting for trimming after a recording is read from and written
 * to the settings store directly, with no copy kept here.
 */
#include "ui/trimmer/VideoTrimmerManager.h"

#include "model/Constants.h"
#include "platform/core/Console.h"
#include "platform/core/ProcessMemory.h"
#include "platform/desktop/SettingsStore.h"
#include "ui/style/ScreenPlacement.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qv::ui {

VideoTrimmerManager& VideoTrimmerManager::shared()
{
    return *sharedPointer();
}

std::shared_ptr<VideoTrimmerManager> VideoTrimmerManager::sharedPointer()
{
    // Made on the first call and owned by this static until the program exits; shared() refers to
    // the same object.
    static const auto instance = std::make_shared<VideoTrimmerManager>();
    return instance;
}

void VideoTrimmerManager::openTrimmer(const std::filesystem::path& movie)
{
    // Looked up before the file checks, so a window already open comes forward even if its movie
    // has since gone from disk.
    if (auto* open = trimmer(movie)) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    // With an error code, exists() reports a failed query as false instead of throwing, so an
    // unreadable path also ends here.
    std::error_code error;
    if (!std::filesystem::exists(movie, error)) {
        platform::consoleLine("Video file not found: " + movie.string());
        return;
    }
    // The extension comes with its dot: "Clip.MOV" gives ".MOV", then "MOV", then "mov". A name
    // without one stays empty and is refused below.
    std::string extension = movie.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return char(std::tolower(c)); });
    if (extension != "mov" && extension != "mp4" && extension != "m4v") {
        platform::consoleLine("Unsupported video format: " + extension);
        return;
    }
    auto* window = new VideoTrimmerView(movie);
    // The window has no parent to delete it, so it deletes itself once its close is accepted.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(1200, 750);
    ScreenPlacement::setMinimumSizeWithin(*window, QSize(1000, 650));
    ScreenPlacement::centreOn(*window);
    ScreenPlacement::keepOnScreen(*window);
    m_openTrimmers[movie] = window;
    // The entry goes only if it still holds this window; one opened later for the same movie keeps
    // its place. The captured pointer is compared, not dereferenced.
    QObject::connect(window, &VideoTrimmerView::closed, [movie, window] {
        auto& open = VideoTrimmerManager::shared().m_openTrimmers;
        if (const auto found = open.find(movie); found != open.end() && found->second == window)
            open.erase(found);
    });
    // Emitted once the window's model, players, caches and children have gone: what they freed
    // goes back to the system, as after a recording.
    QObject::connect(window, &QObject::destroyed,
        [] { platform::ProcessMemory::releaseFreedMemoryInBackground(); });
    window->show();
    window->raise();
    window->activateWindow();
}

VideoTrimmerView* VideoTrimmerManager::trimmer(const std::filesystem::path& movie) const
{
    const auto found = m_openTrimmers.find(movie);
    return found == m_openTrimmers.end() ? nullptr : found->second.data();
}

bool VideoTrimmerManager::isTrimmerOpen(const std::filesystem::path& movie) const
{
    return trimmer(movie) != nullptr;
}

void VideoTrimmerManager::closeTrimmer(const std::filesystem::path& movie)
{
    if (auto* window = trimmer(movie))
        window->close();
}

void VideoTrimmerManager::closeAllTrimmers()
{
    // Closing a window can erase its entry from m_openTrimmers through the closed handler, which
    // would break a loop over the map itself. The QPointers in this copy turn null if a window is
    // deleted before its turn.
    std::vector<QPointer<VideoTrimmerView>> windows;
    for (const auto& [movie, window] : m_openTrimmers)
        windows.push_back(window);
    for (const auto& window : windows)
        if (window)
            window->close();
}

void VideoTrimmerManager::discardAllTrimmers()
{
    // Copied for the same reason as in closeAllTrimmers, since discarding closes the windows too.
    std::vector<QPointer<VideoTrimmerView>> windows;
    for (const auto& [movie, window] : m_openTrimmers)
        windows.push_back(window);
    for (const auto& window : windows)
        if (window)
            window->discardAndClose();
}

bool VideoTrimmerManager::trimAfterRecord()
{
    // The key's length is passed along, so its characters need no terminating null. When the store
    // yields no value, the setting counts as off.
    return platform::SettingsStore::shared()
        .strictBool(QString::fromLatin1(Constants::UserDefaultsKey::trimAfterRecord.data(),
            qsizetype(Constants::UserDefaultsKey::trimAfterRecord.size())))
        .value_or(false);
}

void VideoTrimmerManager::setTrimAfterRecord(bool value)
{
    platform::SettingsStore::shared().setValue(
        QString::fromLatin1(Constants::UserDefaultsKey::trimAfterRecord.data(),
            qsizetype(Constants::UserDefaultsKey::trimAfterRecord.size())),
        value);
}

} // namespace qv::ui
