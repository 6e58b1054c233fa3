#pragma once
// The application picker's model: the applications that own on-screen windows, grouped by the
// display their windows overlap (every display of the content has an entry, maybe empty), each
// listed once and sorted by name, case-insensitively for the user's locale. Our own
// application and applications without a name are left out. Creating the model starts a
// refresh; a newer refresh supersedes one still running, whose results never arrive.
// Thread: main for the published state and every call; the loading and grouping run on the
// model's "qv.apps" queue.

#include "platform/core/ShareableContent.h"
#include "ui/pickers/PickerRefresh.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::platform {
class SerialQueue;
}

namespace qv::ui {

class ApplicationSelectorViewModel : public QObject {
    Q_OBJECT
public:
    struct Backend {
        std::function<platform::ShareableContentSnapshot()> loadContent;
        std::string ownBundleIdentifier;
    };
    static Backend x11Backend();
    using Grouping = std::vector<
        std::pair<platform::ShareableDisplay, std::vector<platform::ShareableApplication>>>;

    explicit ApplicationSelectorViewModel(
        Backend backend = x11Backend(), QObject* parent = nullptr);
    ~ApplicationSelectorViewModel() override;

    const Grouping& appsByDisplay() const { return m_appsByDisplay; }
    bool isReady() const { return m_isReady; }
    void refreshApps();
    static Grouping group(
        const platform::ShareableContentSnapshot& content, const std::string& ownBundleIdentifier);

signals:
    void appsByDisplayChanged();
    void isReadyChanged(bool ready);

private:
    void setReady(bool ready);

    Backend m_backend;
    Grouping m_appsByDisplay;
    bool m_isReady = false;
    std::shared_ptr<PickerRefreshState> m_state;
    std::unique_ptr<platform::SerialQueue> m_queue;
};

} // namespace qv::ui
