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
    const uint64_t generation = ++m_state->generation;
    m_queue->async([this, state = m_state, backend = m_backend, generation] {
        if (!state->isCurrent(generation))
            return;
        std::vector<ShareableDisplay> displays;
        if (!PickerRefresh::loadAuthorized(
                "Error refreshing screens", [&] { displays = backend.loadDisplays(); }))
            return;
        platform::runOnMain([this, state, generation, displays] {
            if (!state->isCurrent(generation))
                return;
            const bool hadThumbnails = !m_screenThumbnails.empty();
            m_screenThumbnails.clear();
            if (hadThumbnails)
                emit screenThumbnailsChanged();
            grabFrom(generation, displays, 0);
        });
    });
}

void ScreenSelectorViewModel::grabFrom(
    uint64_t generation, std::vector<ShareableDisplay> displays, size_t index)
{
    if (index >= displays.size())
        return;
    m_queue->async([this, state = m_state, backend = m_backend, generation, displays, index] {
        if (!state->isCurrent(generation))
            return;
        const ShareableDisplay& display = displays[index];
        std::optional<QImage> image;
        try {
            image = backend.grab(display, thumbnailConfiguration(display));
        } catch (const std::exception& error) {
            // This display and the ones after it get no picture.
            platform::consoleLine(std::string("Error refreshing screens: ") + error.what());
            return;
        }
        if (!image || image->isNull()) {
            platform::runOnMain([this, state, generation, displays, index] {
                if (!state->isCurrent(generation))
                    return;
                QTimer::singleShot(m_retryInterval, this, [this, generation, displays, index] {
                    if (m_state->isCurrent(generation))
                        grabFrom(generation, displays, index);
                });
            });
            return;
        }
        ScreenThumbnail thumbnail { std::move(*image), display, backend.caption(display) };
        platform::runOnMain(
            [this, state, generation, displays, index, thumbnail = std::move(thumbnail)]() mutable {
                if (!state->isCurrent(generation))
                    return;
                add(std::move(thumbnail));
                grabFrom(generation, displays, index + 1);
            });
    });
}

void ScreenSelectorViewModel::add(ScreenThumbnail thumbnail)
{
    for (const auto& existing : m_screenThumbnails)
        if (existing.screen.sameAs(thumbnail.screen))
            return;
    m_screenThumbnails.push_back(std::move(thumbnail));
    emit screenThumbnailsChanged();
}

} // namespace qv::ui
