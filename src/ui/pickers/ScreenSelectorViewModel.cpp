/*
 * Loads the displays and grabs their pictures on a worker queue, then publishes them on the main
 * thread. Each refresh takes a new generation number, and every queued step checks that its number
 * is still current before it acts, so raising the number is all it takes to drop older work. The
 * load queues one grab() per display, and each grab ends in add(), in a timed retry or in a
 * failure that stops the rest.
 */
#include "ui/pickers/ScreenSelectorViewModel.h"

#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "platform/core/SerialQueue.h"
#include "platform/x11/ContentFilter.h"
#include "platform/x11/MonitorName.h"
#include "ui/pickers/ThumbnailImage.h"

#include <QTimer>

#include <atomic>

namespace qv::ui {

using platform::ShareableDisplay;

// All three functions are called on the worker queue, so a backend put in their place must not
// touch widgets.
ScreenSelectorViewModel::Backend ScreenSelectorViewModel::x11Backend()
{
    Backend backend;
    backend.loadDisplays = &PickerRefresh::loadDisplays;
    backend.grab
        = [](const ShareableDisplay& display,
              const platform::StreamConfiguration& configuration) -> std::optional<QImage> {
        return ThumbnailImage::grab(
            platform::ContentFilter::displayExcluding(display, {}, {}), configuration);
    };
    backend.caption
        = [](const ShareableDisplay& display) { return platform::MonitorName::caption(display); };
    return backend;
}

ScreenSelectorViewModel::ScreenSelectorViewModel(Backend backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_state(std::make_shared<PickerRefreshState>())
    , m_queue(std::make_unique<platform::SerialQueue>("qv.scrthumbs"))
{
}

ScreenSelectorViewModel::~ScreenSelectorViewModel()
{
    // Marked before the queue goes, so work still waiting can see it. Closures already posted to
    // the main thread share the state and can test it after the model is gone, before they use
    // this.
    m_state->closed = true;
    m_queue.reset();
}

platform::StreamConfiguration ScreenSelectorViewModel::thumbnailConfiguration(
    const ShareableDisplay& display)
{
    platform::StreamConfiguration configuration;
    configuration.width = static_cast<int>(display.frame.width);
    configuration.height = static_cast<int>(display.frame.height);
    configuration.minimumFrameInterval = platform::MediaTime(1, 1);
    configuration.showsCursor = false;
    configuration.capturesAudio = false;
    return configuration;
}

void ScreenSelectorViewModel::refreshScreens()
{
    // Makes older work stale at once: of two quick calls numbered 4 and 5, the load of 4 returns
    // at its first check.
    const uint64_t generation = ++m_state->generation;
    m_queue->async([this, state = m_state, backend = m_backend, generation] {
        if (!state->isCurrent(generation))
            return;
        std::vector<ShareableDisplay> displays;
        // The list is cleared only after a successful load, so a failed one leaves the old
        // pictures in place.
        if (!PickerRefresh::loadAuthorized(
                "Error refreshing screens", [&] { displays = backend.loadDisplays(); }))
            return;
        platform::runOnMain([this, state, generation, displays] {
            if (!state->isCurrent(generation))
                return;
            // An empty list stays empty, so the first refresh sends no needless signal.
            const bool hadThumbnails = !m_screenThumbnails.empty();
            m_screenThumbnails.clear();
            if (hadThumbnails)
                emit screenThumbnailsChanged();
            // Each display on its own: one that shows nothing yet waits for itself alone.
            auto failed = std::make_shared<std::atomic<bool>>(false);
            for (const auto& display : displays)
                grab(generation, failed, display);
        });
    });
}

// Keeps the pictures already listed. A grab that is running finishes, but its picture is dropped.
void ScreenSelectorViewModel::stop()
{
    ++m_state->generation;
}

// The failed flag is shared by all grabs of one refresh and belongs to no other, so a new refresh
// starts without it.
void ScreenSelectorViewModel::grab(
    uint64_t generation, std::shared_ptr<std::atomic<bool>> failed, ShareableDisplay display)
{
    m_queue->async([this, state = m_state, backend = m_backend, generation, failed, display] {
        if (!state->isCurrent(generation) || *failed)
            return;
        std::optional<QImage> image;
        try {
            image = backend.grab(display, thumbnailConfiguration(display));
        } catch (const std::exception& error) {
            // This display and the ones not pictured yet get no picture.
            *failed = true;
            platform::consoleLine(std::string("Error refreshing screens: ") + error.what());
            return;
        }
        // No picture is not an error. The wait is a timer on the main thread, so it does not hold
        // up the queue for the other displays.
        if (!image || image->isNull()) {
            platform::runOnMain([this, state, generation, failed, display] {
                if (!state->isCurrent(generation))
                    return;
                QTimer::singleShot(m_retryInterval, this, [this, generation, failed, display] {
                    if (m_state->isCurrent(generation))
                        grab(generation, failed, display);
                });
            });
            return;
        }
        ScreenThumbnail thumbnail { std::move(*image), display, backend.caption(display) };
        platform::runOnMain([this, state, generation, thumbnail = std::move(thumbnail)]() mutable {
            if (state->isCurrent(generation))
                add(std::move(thumbnail));
        });
    });
}

// A display already listed keeps its first picture, and the duplicate causes no signal.
void ScreenSelectorViewModel::add(ScreenThumbnail thumbnail)
{
    for (const auto& existing : m_screenThumbnails)
        if (existing.screen.sameAs(thumbnail.screen))
            return;
    m_screenThumbnails.push_back(std::move(thumbnail));
    emit screenThumbnailsChanged();
}

} // namespace qv::ui
