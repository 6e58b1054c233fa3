#include "ui/shell/MainWindowReturn.h"

#include "ui/panel/FloatingRecordingPanelController.h"

#include <QApplication>
#include <QDialog>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

namespace qv::ui {

MainWindowReturn::MainWindowReturn(
    FloatingRecordingPanelController& panel, std::function<void()> bringBack, QObject* parent)
    : QObject(parent)
    , m_panel(panel)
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
}

bool MainWindowReturn::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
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
    if (m_stopped || m_panel.isRecording() || openSelector() || trayAvailable())
        return;
    // The alert that tells how it ended ("Recording Error", "Error Stopping Recording") is read
    // first: the bar shown now would lie over it.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            connect(dialog, &QDialog::finished, this, &MainWindowReturn::endReached,
                Qt::UniqueConnection);
        else
            connect(modal, &QObject::destroyed, this, &MainWindowReturn::endReached,
                Qt::UniqueConnection);
        return;
    }
    m_bringBack();
}

} // namespace qv::ui
