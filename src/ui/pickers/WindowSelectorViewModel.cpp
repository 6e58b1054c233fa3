/*
 * Gathers the windows that can be recorded, with a picture of each, and groups them by display.
 * Loading and grabbing run on a serial queue, while the lists and the signals are touched in
 * blocks posted to the main thread. Each refresh takes a new generation number, and every step
 * checks it before acting, so results of a replaced or stopped refresh are dropped. A full refresh
 * goes from refreshWindows() through beginRefresh() and startCaptures() to one capture() per
 * window, whose result place() files.
 */
#include "ui/pickers/WindowSelectorViewModel.h"

#include "model/Constants.h"
#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "platform/core/SerialQueue.h"
#include "platform/x11/ContentFilter.h"
#include "ui/pickers/ThumbnailImage.h"

#include <QTimer>

#include <atomic>

namespace qv::ui {

using platform::ShareableDisplay;
using platform::ShareableWindow;

WindowSelectorViewModel::Backend WindowSelectorViewModel::x11Backend()
{
    Backend backend;
    backend.ownBundleIdentifier = Constants::bundleIdentifier();
    backend.loadContent
        = [own = backend.ownBundleIdentifier] { return PickerRefresh::loadOnScreenContent(own); };
    backend.loadDisplays = &PickerRefresh::loadDisplays;
    backend.grab
        = [](const ShareableWindow& window,
              const platform::StreamConfiguration& configuration) -> std::optional<QImage> {
        return ThumbnailImage::grab(
            platform::ContentFilter::desktopIndependentWindow(window), configuration);
    };
    return backend;
}

// The state is shared because queued and posted work holds its own reference: it can check
// `closed` and the generation without touching a model that may be gone.
WindowSelectorViewModel::WindowSelectorViewModel(Backend backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_state(std::make_shared<PickerRefreshState>())
    , m_queue(std::make_unique<platform::SerialQueue>("qv.winthumbs"))
{
}

WindowSelectorViewModel::~WindowSelectorViewModel()
{
    m_state->closed = true;
    m_queue.reset(); // work still queued sees `closed` and returns at once
}

// Refuses windows without an application and, when an own identifier is given, the application's
// own. Both sides must exceed 50: 51 by 51 passes, 50 by 300 does not.
bool WindowSelectorViewModel::passesFilter(
    const ShareableWindow& window, const std::string& ownBundleIdentifier)
{
    if (!window.owningApplication)
        return false;
    if (!ownBundleIdentifier.empty()
        && window.owningApplication->bundleIdentifier == ownBundleIdentifier)
        return false;
    return window.frame.width > 50 && window.frame.height > 50;
}

platform::StreamConfiguration WindowSelectorViewModel::thumbnailConfiguration(platform::Size size)
{
    // Only a window under 200 on both sides keeps its full size: 199 by 199 stays, 200 by 100
    // becomes 100 by 50. Fractions are cut off, so a height of 801 gives 400.
    const double scale = size.width < 200 && size.height < 200 ? 1.0 : 0.5;
    platform::StreamConfiguration configuration;
    configuration.width = static_cast<int>(size.width * scale);
    configuration.height = static_cast<int>(size.height * scale);
    configuration.minimumFrameInterval = platform::MediaTime(1, 1);
    configuration.pixelFormat = platform::StreamConfiguration::kPixelFormatBGRA;
    configuration.showsCursor = false;
    configuration.scalesToFit = true;
    configuration.capturesAudio = false;
    return configuration;
}

// A window that spans two displays is listed under both; one that overlaps none gets an empty
// result and appears nowhere.
std::vector<ShareableDisplay> WindowSelectorViewModel::displaysOf(
    const ShareableWindow& window, const std::vector<ShareableDisplay>& displays)
{
    std::vector<ShareableDisplay> result;
    for (const auto& display : displays)
        if (!display.frame.intersected(window.frame).isEmpty())
            result.push_back(display);
    return result;
}

QImage WindowSelectorViewModel::placeholderImage()
{
    static const QImage image = ThumbnailImage::placeholder(QStringLiteral("macwindow"));
    return image;
}

void WindowSelectorViewModel::refreshWindows(bool /*showWithoutTitle*/, bool skipThumbnails)
{
    const uint64_t generation = ++m_state->generation;
    m_queue->async([this, state = m_state, backend = m_backend, generation, skipThumbnails] {
        if (!state->isCurrent(generation))
            return;
        platform::ShareableContentSnapshot content;
        // Returning here comes before beginRefresh(), so a failed load leaves the lists already
        // shown in place.
        if (!PickerRefresh::loadAuthorized(
                "Error refreshing windows", [&] { content = backend.loadContent(); }))
            return;
        std::vector<ShareableWindow> kept;
        for (const auto& window : content.windows)
            if (passesFilter(window, backend.ownBundleIdentifier))
                kept.push_back(window);

        // Has to run ahead of the blocks posted below, since it would wipe out entries placed
        // before it.
        platform::runOnMain([this, state, generation] {
            if (state->isCurrent(generation))
                beginRefresh(generation);
        });
        if (skipThumbnails) {
            for (const auto& window : kept) {
                auto entry = std::make_shared<const WindowThumbnail>(
                    WindowThumbnail { placeholderImage(), window });
                auto displays = displaysOf(window, content.displays);
                platform::runOnMain([this, state, generation, entry, displays] {
                    if (state->isCurrent(generation))
                        place(entry, displays, false);
                });
            }
            platform::runOnMain([this, state, generation] {
                if (state->isCurrent(generation))
                    setReady(true);
            });
            return;
        }
        platform::runOnMain([this, state, generation, kept = std::move(kept)]() mutable {
            if (state->isCurrent(generation))
                startCaptures(generation, std::move(kept));
        });
    });
}

// A new generation makes queued captures, posted results and waiting retries fail their check.
void WindowSelectorViewModel::stopCaptures()
{
    ++m_state->generation;
    m_pendingCaptures = 0;
}

void WindowSelectorViewModel::beginRefresh(uint64_t)
{
    m_pendingCaptures = 0;
    const bool hadEntries = !m_windowsByDisplay.empty();
    m_windowsByDisplay.clear();
    if (hadEntries)
        emit windowsByDisplayChanged();
    // setReady() signals only changes, so going back to false here lets the end of this refresh
    // announce ready again.
    setReady(false);
}

void WindowSelectorViewModel::startCaptures(
    uint64_t generation, std::vector<ShareableWindow> windows)
{
    m_pendingCaptures = static_cast<int>(windows.size());
    for (const auto& window : windows)
        capture(generation, window);
    // Ready means the captures are queued, not finished; pictures then arrive one at a time.
    setReady(true);
}

// Each attempt ends in one of three ways: an exception finishes the window without an entry, a
// missing picture or display list leads to a retry, and a picture is placed.
void WindowSelectorViewModel::capture(uint64_t generation, const ShareableWindow& window)
{
    m_queue->async([this, state = m_state, backend = m_backend, generation, window] {
        if (!state->isCurrent(generation))
            return;
        std::optional<QImage> image;
        try {
            image = backend.grab(window, thumbnailConfiguration(window.frame.size()));
        } catch (const std::exception& error) {
            platform::consoleLine(std::string("Error capturing window thumbnail: ") + error.what());
            platform::runOnMain([this, state, generation] {
                if (state->isCurrent(generation))
                    captureFinished(generation, nullptr, {});
            });
            return;
        }
        auto again = [this, state, generation, window] {
            if (state->isCurrent(generation))
                retryLater(generation, window);
        };
        if (!image || image->isNull()) {
            platform::runOnMain(again);
            return;
        }
        std::vector<ShareableDisplay> displays;
        if (!PickerRefresh::loadAuthorized(
                "Error getting displays", [&] { displays = backend.loadDisplays(); })) {
            platform::runOnMain(again);
            return;
        }
        auto entry = std::make_shared<const WindowThumbnail>(
            WindowThumbnail { std::move(*image), window });
        auto on = displaysOf(window, displays);
        platform::runOnMain([this, state, generation, entry, on] {
            if (state->isCurrent(generation))
                captureFinished(generation, entry, on);
        });
    });
}

// Retries have no limit: they go on until a picture comes, the grab throws or the generation moves
// on. The window stays counted as pending meanwhile.
void WindowSelectorViewModel::retryLater(uint64_t generation, const ShareableWindow& window)
{
    QTimer::singleShot(m_retryInterval, this, [this, generation, window] {
        if (m_state->isCurrent(generation))
            capture(generation, window);
    });
}

void WindowSelectorViewModel::captureFinished(uint64_t,
    const std::shared_ptr<const WindowThumbnail>& entry,
    const std::vector<ShareableDisplay>& displays)
{
    if (m_pendingCaptures > 0)
        --m_pendingCaptures;
    if (entry)
        place(entry, displays, true);
}

// Adds the entry under each given display, creating the display's list on first use, and signals
// once at most however many lists changed. With skipDuplicates, a display that already lists the
// window keeps its first picture.
void WindowSelectorViewModel::place(const std::shared_ptr<const WindowThumbnail>& entry,
    const std::vector<ShareableDisplay>& displays, bool skipDuplicates)
{
    bool changed = false;
    for (const auto& display : displays) {
        auto it = std::find_if(m_windowsByDisplay.begin(), m_windowsByDisplay.end(),
            [&](const DisplayEntry& e) { return e.display.sameAs(display); });
        if (it == m_windowsByDisplay.end()) {
            m_windowsByDisplay.push_back({ display, { entry } });
            changed = true;
            continue;
        }
        if (skipDuplicates
            && std::any_of(it->thumbnails.begin(), it->thumbnails.end(),
                [&](const auto& t) { return t->window.sameAs(entry->window); }))
            continue;
        it->thumbnails.push_back(entry);
        changed = true;
    }
    if (changed)
        emit windowsByDisplayChanged();
}

void WindowSelectorViewModel::setReady(bool ready)
{
    if (m_isReady == ready)
        return;
    m_isReady = ready;
    emit isReadyChanged(ready);
}

} // namespace qv::ui
