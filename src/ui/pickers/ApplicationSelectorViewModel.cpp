/*
 * Loads the on-screen windows on a serial queue, groups their applications by display there and
 * publishes the result on the main thread. Each refresh takes a new generation number, and every
 * step checks it first, so an overtaken load drops out without touching the list. Members are
 * changed only in the main-thread steps.
 */
#include "ui/pickers/ApplicationSelectorViewModel.h"

#include "model/Constants.h"
#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "platform/core/SerialQueue.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <atomic>

namespace qv::ui {

using platform::ShareableApplication;

ApplicationSelectorViewModel::Backend ApplicationSelectorViewModel::x11Backend()
{
    Backend backend;
    backend.ownBundleIdentifier = Constants::bundleIdentifier();
    backend.loadContent
        = [own = backend.ownBundleIdentifier] { return PickerRefresh::loadOnScreenContent(own); };
    return backend;
}

ApplicationSelectorViewModel::ApplicationSelectorViewModel(Backend backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_state(std::make_shared<PickerRefreshState>())
    , m_queue(std::make_unique<platform::SerialQueue>("qv.apps"))
{
    refreshApps();
}

ApplicationSelectorViewModel::~ApplicationSelectorViewModel()
{
    // Set before the queue is torn down, so a task still finishing finds it. Posted steps share
    // ownership of m_state and can ask it after this object is gone, which they must do before
    // using `this`.
    m_state->closed = true;
    m_queue.reset();
}

// Works from its arguments alone, so it can run on the queue. A display without applications still
// gets an entry, with an empty list. An empty `own` excludes nothing.
ApplicationSelectorViewModel::Grouping ApplicationSelectorViewModel::group(
    const platform::ShareableContentSnapshot& content, const std::string& own)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    Grouping grouping;
    for (const auto& display : content.displays) {
        std::vector<ShareableApplication> apps;
        for (const auto& window : content.windows) {
            const auto& app = window.owningApplication;
            if (!app || app->applicationName.empty()
                || (!own.empty() && app->bundleIdentifier == own))
                continue;
            // A window across two displays counts for both: at x = 1800 and 300 wide, it covers
            // 120 pixels of a 1920-wide display and 180 of its right neighbour.
            if (display.frame.intersected(window.frame).isEmpty())
                continue;
            // An application with several windows on the display is listed once.
            if (std::none_of(apps.begin(), apps.end(),
                    [&](const ShareableApplication& a) { return a.sameAs(*app); }))
                apps.push_back(*app);
        }
        // Names that differ only in case compare equal and keep their window order.
        std::stable_sort(apps.begin(), apps.end(),
            [&](const ShareableApplication& a, const ShareableApplication& b) {
                return collator.compare(QString::fromStdString(a.applicationName),
                           QString::fromStdString(b.applicationName))
                    < 0;
            });
        grouping.emplace_back(display, std::move(apps));
    }
    return grouping;
}

void ApplicationSelectorViewModel::refreshApps()
{
    const uint64_t generation = ++m_state->generation;
    m_queue->async([this, state = m_state, backend = m_backend, generation] {
        if (!state->isCurrent(generation))
            return;
        platform::ShareableContentSnapshot content;
        // A failed load returns before anything is cleared, so the previous list stays.
        if (!PickerRefresh::loadAuthorized(
                "Error refreshing apps", [&] { content = backend.loadContent(); }))
            return;
        // Empties the list before the new one is posted, so listeners see two changes per
        // successful refresh.
        platform::runOnMain([this, state, generation] {
            if (!state->isCurrent(generation))
                return;
            m_appsByDisplay.clear();
            emit appsByDisplayChanged();
            setReady(false);
        });
        auto grouping = group(content, backend.ownBundleIdentifier);
        // `mutable` lets the captured grouping be moved into the member instead of copied.
        platform::runOnMain([this, state, generation, grouping = std::move(grouping)]() mutable {
            if (!state->isCurrent(generation))
                return;
            m_appsByDisplay = std::move(grouping);
            emit appsByDisplayChanged();
            setReady(true);
        });
    });
}

void ApplicationSelectorViewModel::setReady(bool ready)
{
    if (m_isReady == ready)
        return;
    m_isReady = ready;
    emit isReadyChanged(ready);
}

} // namespace qv::ui
