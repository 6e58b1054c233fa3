#pragma once
// The display picker's model: one still picture per display, taken once per refresh. A
// refresh loads the displays on a worker, empties the list, then grabs one frame of each
// display (its size in points, no cursor) and lists it with the display's name in the order
// the frames come. A display that shows nothing yet is tried again a second later, on its own:
// the others are listed meanwhile. A grab that fails ends the refresh there ("Error refreshing
// screens: "). A newer refresh, stop() (the picker closing) or the model going away ends every
// grab and retry of the older one: nothing keeps capturing.
// Thread: main for the list, its signal and every call; loading and grabbing run on the
// model's "qv.scrthumbs" queue.

#include "platform/core/ShareableContent.h"
#include "platform/x11/StreamConfiguration.h"
#include "ui/pickers/PickerRefresh.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {
class SerialQueue;
}

namespace qv::ui {

struct ScreenThumbnail {
    QImage image;
    platform::ShareableDisplay screen;
    std::string screenName;
};

class ScreenSelectorViewModel : public QObject {
    Q_OBJECT
public:
    struct Backend {
        std::function<std::vector<platform::ShareableDisplay>()> loadDisplays;
        std::function<std::optional<QImage>(
            const platform::ShareableDisplay&, const platform::StreamConfiguration&)>
            grab;
        std::function<std::string(const platform::ShareableDisplay&)> caption;
    };
    static Backend x11Backend();

    explicit ScreenSelectorViewModel(Backend backend = x11Backend(), QObject* parent = nullptr);
    ~ScreenSelectorViewModel() override;

    const std::vector<ScreenThumbnail>& screenThumbnails() const { return m_screenThumbnails; }
    void refreshScreens();
    // Ends the refresh under way: no display is grabbed or tried again (the picker closed).
    void stop();
    void setRetryInterval(std::chrono::milliseconds interval) { m_retryInterval = interval; }
    static platform::StreamConfiguration thumbnailConfiguration(
        const platform::ShareableDisplay& display);

signals:
    void screenThumbnailsChanged();

private:
    void grab(uint64_t generation, std::shared_ptr<std::atomic<bool>> failed,
        platform::ShareableDisplay display);
    void add(ScreenThumbnail thumbnail);

    Backend m_backend;
    std::vector<ScreenThumbnail> m_screenThumbnails;
    std::chrono::milliseconds m_retryInterval { 1000 };
    std::shared_ptr<PickerRefreshState> m_state;
    std::unique_ptr<platform::SerialQueue> m_queue;
};

} // namespace qv::ui
