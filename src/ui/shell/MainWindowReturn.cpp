#include "ui/shell/MainWindowReturn.h"

#include "recording/RecordingCoordinator.h"
#include "ui/panel/FloatingRecordingPanelController.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <algorithm>

namespace qv::ui {

MainWindowReturn::MainWindowReturn(FloatingRecordingPanelController& panel,
    RecordingCoordinator& coordinator, std::function<bool()> iconInTray,
    std::function<void()> bringBack, QObject* parent)
    : QObject(parent)
    , m_panel(panel)
    , m_coordinator(coordinator)
    , m_iconInTray(std::move(iconInTray))
    , m_bringBack(std::move(bringBack))
    , m_panelInUse(panel.isRecording())
{
    // The panel is in use from a start's hand-over to the end of that recording, whichever way
    // it ends; only the moment it is let go of counts.
    connect(&m_panel, &FloatingRecordingPanelController::stateChanged, this, [this] {
        const bool inUse = m_panel.isRecording();
        if (m_panelInUse && !inUse)
            endReached();
        m_panelInUse = inUse;
    });
    // The panel goes before the end is over: a failure's clean-up, its alerts and what opens
    // after a stop (the trimmer) come after it.
    connect(&m_coordinator, &RecordingCoordinator::recordingStateChanged, this, [this] {
        if (m_endPending)
            endReached();
    });
}

bool MainWindowReturn::endUnderWay() const
{
    using Kind = RecordingState::Kind;
    const Kind kind = m_coordinator.recordingState().kind();
    return kind == Kind::finalizing || kind == Kind::completed || kind == Kind::failed;
}

void MainWindowReturn::watchSelector(QWidget* selector)
{
    if (!selector)
        return;
    m_selectors.emplace_back(selector);
    connect(selector, &QObject::destroyed, this, &MainWindowReturn::endReached);
}

void MainWindowReturn::endReached()
{
    m_endPending = true;
    QTimer::singleShot(0, this, &MainWindowReturn::bringBackIfNothingElseCan);
}

QWidget* MainWindowReturn::openSelector()
{
    std::erase_if(m_selectors, [](const QPointer<QWidget>& selector) { return !selector; });
    const auto open = std::find_if(m_selectors.begin(), m_selectors.end(),
        [](const QPointer<QWidget>& selector) { return selector->isVisible(); });
    return open == m_selectors.end() ? nullptr : open->data();
}

void MainWindowReturn::bringBackIfNothingElseCan()
{
    // A recording under way (a selector's start hands over to the panel before it closes), or a
    // selector still open, ends later.
    if (!m_endPending)
        return;
    if (m_stopped || m_panel.isRecording() || openSelector() || m_iconInTray()) {
        m_endPending = false;
        return;
    }
    // The stop finishes its output, a failure cleans up, then the end opens what it opens.
    if (endUnderWay())
        return;
    // The alerts that tell how it ended ("Recording Error", "Recording Interrupted", "Recording
    // Saved", "Error Stopping Recording") are read first: the bar shown now would lie over them.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            connect(dialog, &QDialog::finished, this, &MainWindowReturn::endReached,
                Qt::UniqueConnection);
        else
            connect(modal, &QObject::destroyed, this, &MainWindowReturn::endReached,
                Qt::UniqueConnection);
        return;
    }
    m_endPending = false;
    m_bringBack();
}

} // namespace qv::ui
