#pragma once
// The window selector's model: the windows that can be recorded, per display, each with one
// captured frame as its thumbnail. A refresh loads the shareable content on a worker, clears
// the lists, keeps the windows of other applications larger than 50 by 50 points, then grabs
// one frame of each window alone (no cursor, the thumbnail scale) and lists it under every
// display it overlaps. A frame that can't be had or placed now is tried again a second later,
// until a newer refresh supersedes it or the model stops; nothing grabs after a window is
// placed. A newer refresh supersedes one still running: the older one's results never reach
// the lists.
//
// Thread: main for the published state, its signals and every call; loading and grabbing run
// on the model's "qv.winthumbs" queue and hand their results back to the main thread.

#include "platform/core/ShareableContent.h"
#include "platform/x11/StreamConfiguration.h"
#include "ui/pickers/PickerRefresh.h"
#include "ui/pickers/WindowThumbnail.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv::platform {
class SerialQueue;
}

namespace qv::ui {

class WindowSelectorViewModel : public QObject {
    Q_OBJECT
public:
    // What the model reads of the X server; each runs on the worker and may throw.
    struct Backend {
        std::function<platform::ShareableContentSnapshot()> loadContent;
        std::function<std::vector<platform::ShareableDisplay>()> loadDisplays;
        // One picture of the window alone; none when it shows nothing this time.
        std::function<std::optional<QImage>(
            const platform::ShareableWindow&, const platform::StreamConfiguration&)>
            grab;
        std::string ownBundleIdentifier; // our own windows are never listed
    };
    static Backend x11Backend();

    struct DisplayEntry {
        platform::ShareableDisplay display;
        std::vector<std::shared_ptr<const WindowThumbnail>> thumbnails; // in the order they came
    };

    explicit WindowSelectorViewModel(Backend backend = x11Backend(), QObject* parent = nullptr);
    ~WindowSelectorViewModel() override;

    // One entry per display that has at least one window listed.
    const std::vector<DisplayEntry>& windowsByDisplay() const { return m_windowsByDisplay; }
    bool isReady() const { return m_isReady; }

    // Returns at once. `showWithoutTitle` has no effect: windows are never filtered by title.
    // `skipThumbnails` lists every window at once with the placeholder picture.
    void refreshWindows(bool showWithoutTitle, bool skipThumbnails);
    // Ends every capture still waiting for its frame (the selector closed).
    void stopCaptures();
    // Windows whose frame is still to come (waiting or trying again).
    int pendingCaptures() const { return m_pendingCaptures; }
    void setRetryInterval(std::chrono::milliseconds interval) { m_retryInterval = interval; }

    static bool passesFilter(
        const platform::ShareableWindow& window, const std::string& ownBundleIdentifier);
    // Full size under 200 by 200 points, else half, truncated; one frame a second, no cursor.
    static platform::StreamConfiguration thumbnailConfiguration(platform::Size windowSize);
    // The displays the window overlaps, in the displays' order.
    static std::vector<platform::ShareableDisplay> displaysOf(
        const platform::ShareableWindow& window,
        const std::vector<platform::ShareableDisplay>& displays);
    static QImage placeholderImage();

signals:
    void windowsByDisplayChanged();
    void isReadyChanged(bool ready);

private:
    void beginRefresh(uint64_t generation);
    void startCaptures(uint64_t generation, std::vector<platform::ShareableWindow> windows);
    void capture(uint64_t generation, const platform::ShareableWindow& window);
    void captureFinished(uint64_t generation, const std::shared_ptr<const WindowThumbnail>& entry,
        const std::vector<platform::ShareableDisplay>& displays);
    void retryLater(uint64_t generation, const platform::ShareableWindow& window);
    void place(const std::shared_ptr<const WindowThumbnail>& entry,
        const std::vector<platform::ShareableDisplay>& displays, bool skipDuplicates);
    void setReady(bool ready);

    Backend m_backend;
    std::vector<DisplayEntry> m_windowsByDisplay;
    bool m_isReady = false;
    int m_pendingCaptures = 0;
    std::chrono::milliseconds m_retryInterval { 1000 };
    std::shared_ptr<PickerRefreshState> m_state;
    std::unique_ptr<platform::SerialQueue> m_queue;
};

} // namespace qv::ui
