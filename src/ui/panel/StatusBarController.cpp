#include "ui/panel/StatusBarController.h"

#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "recording/RecordingCoordinator.h"
#include "ui/panel/PanelLogging.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include <QCoro/QCoroTask>

namespace qv::ui {

namespace {

QCoro::Task<> stopFromMenu(QPointer<RecordingCoordinator> coordinator)
{
    platform::consoleLine("⏹️ Stopping recording...");
    bool stopped = true;
    if (coordinator) // it tells the user of a failure
        stopped = co_await coordinator->stopRecordingReportingFailure();
    if (stopped)
        platform::consoleLine("✅ Recording stopped successfully");
}

} // namespace

StatusBarController::StatusBarController(QObject* parent)
    : QObject(parent)
{
}

StatusBarController::~StatusBarController()
{
    delete m_menu.data();
}

QIcon StatusBarController::recordIcon()
{
    QIcon icon;
    for (int side : { 16, 22, 32, 64 }) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal ring = side / 11.0;
        painter.setPen(QPen(Qt::white, ring));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(ring / 2, ring / 2, side - ring, side - ring));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0.9f, 0.2f, 0.35f));
        const qreal inset = side * 0.25;
        painter.drawEllipse(QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QMenu* StatusBarController::menu() const
{
    return m_menu.data();
}

QString StatusBarController::title() const
{
    return QStringLiteral("⏺ ") + m_recordingDuration;
}

// MARK: what the coordinator calls

void StatusBarController::showRecordingControls(RecordingCoordinator& coordinator)
{
    m_recordingCoordinator = &coordinator;
    m_isRecording = true;
    // A recording that stopped while paused must not leave the next one offering "Resume".
    m_isPaused = false;
    m_recordingDuration = QStringLiteral("00:00");
    emit stateChanged();
    platform::runOnThreadOf(this, [this] { createStatusItem(); });
}

void StatusBarController::hideRecordingControls()
{
    m_isRecording = false;
    m_recordingCoordinator = nullptr;
    emit stateChanged();
    platform::runOnThreadOf(this, [this] { removeStatusItem(); });
}

void StatusBarController::updateDuration(const std::string& formattedDuration)
{
    platform::runOnThreadOf(this, [this, text = QString::fromStdString(formattedDuration)] {
        m_recordingDuration = text;
        emit stateChanged();
        updateStatusItemView();
    });
}

void StatusBarController::updatePauseState(bool paused)
{
    platform::runOnThreadOf(this, [this, paused] {
        m_isPaused = paused;
        emit stateChanged();
        updateStatusItemView();
    });
}

// MARK: the tray item

void StatusBarController::createStatusItem()
{
    if (!m_statusItem) {
        // Without a tray (a bare X server, a desktop that has none) the item cannot show: the
        // floating panel stays the recording's control. The item is still made and shown, and
        // the toolkit docks it as soon as a tray appears.
        if (!m_saidNoTray && !QSystemTrayIcon::isSystemTrayAvailable()) {
            m_saidNoTray = true;
            qCInfo(lcPanel()) << "No system tray: the recording panel is the recording's only "
                                 "control until a tray appears";
        }
        m_statusItem = std::make_unique<QSystemTrayIcon>(recordIcon());
        connect(m_statusItem.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                    statusBarButtonClicked();
            });
        m_statusItem->show();
    }
    updateStatusItemView();
}

void StatusBarController::removeStatusItem()
{
    if (!m_statusItem)
        return;
    m_statusItem->hide();
    m_statusItem.reset();
}

void StatusBarController::updateStatusItemView()
{
    // The title is only written while a coordinator is attached.
    if (!m_statusItem || !m_recordingCoordinator)
        return;
    m_statusItem->setToolTip(title());
}

void StatusBarController::statusBarButtonClicked()
{
    platform::consoleLine("📍 Status bar clicked");
    delete m_menu.data();
    auto* menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("statusItemMenu"));
    menu->addAction(tr("Stop Recording"), this, &StatusBarController::handleStop);
    menu->addAction(m_isPaused ? tr("Resume Recording") : tr("Pause Recording"), this,
        &StatusBarController::handlePauseResume);
    m_menu = menu;
    // Each click builds its menu afresh, with the titles of that moment; the item keeps none.
    QPoint at = QCursor::pos();
    if (m_statusItem && m_statusItem->geometry().isValid())
        at = m_statusItem->geometry().bottomLeft();
    menu->popup(at);
}

void StatusBarController::handleStop()
{
    platform::consoleLine("🛑 Stop button clicked");
    if (!m_recordingCoordinator) {
        platform::consoleLine("❌ No recording coordinator");
        return;
    }
    // The coordinator hides the item as part of its stop.
    QPointer<RecordingCoordinator> coordinator = m_recordingCoordinator;
    platform::runOnMain([coordinator] { stopFromMenu(coordinator); });
}

void StatusBarController::handlePauseResume()
{
    platform::consoleLine("⏸️ Pause/Resume button clicked");
    if (!m_recordingCoordinator) {
        platform::consoleLine("❌ No recording coordinator");
        return;
    }
    QPointer<RecordingCoordinator> coordinator = m_recordingCoordinator;
    // The pause state changes when the coordinator reports it (updatePauseState).
    platform::runOnThreadOf(this, [this, coordinator] {
        if (!coordinator)
            return;
        try {
            if (m_isPaused) {
                platform::consoleLine("▶️ Resuming recording...");
                coordinator->resumeRecording();
                platform::consoleLine("✅ Recording resumed");
            } else {
                platform::consoleLine("⏸️ Pausing recording...");
                coordinator->pauseRecording();
                platform::consoleLine("✅ Recording paused");
            }
        } catch (const std::exception& error) {
            platform::consoleLine(
                std::string("❌ Error pausing/resuming recording: ") + error.what());
        }
    });
}

} // namespace qv::ui
