#include "ui/panel/FloatingRecordingPanelController.h"

#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "platform/x11/ShareableContentRefresher.h"
#include "platform/x11/X11Connection.h"
#include "recording/RecordingCoordinator.h"
#include "ui/panel/FloatingRecordingPanelView.h"
#include "ui/panel/PanelLogging.h"
#include "ui/style/FloatingWindow.h"
#include "ui/style/ScreenPlacement.h"
#include "ui/style/WindowShadow.h"

#include <QGuiApplication>

#include <QScreen>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <algorithm>

namespace qv::ui {

namespace {

// Marks the panel's X window so that the capture layer leaves it out of every capture.
void keepOutOfCaptures(QWidget& window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return; // no X window to mark (offscreen tests)
    try {
        platform::X11Connection connection;
        const auto id = static_cast<uint32_t>(window.winId());
        platform::setWindowKeptOutOfCapture(connection, id, true);
        // Read the mark back before the connection closes: a round trip makes sure the server
        // applied it (a request still queued when the connection drops can be lost).
        if (!platform::isWindowKeptOutOfCapture(connection, id)) {
            qCWarning(lcPanel())
                << "The recording panel may show in captures: its mark did not hold";
            return;
        }
        // A capture running now lists the panel before it shows, not at its next reload.
        platform::ShareableContentRefresher::reloadAllNow();
    } catch (const std::exception& error) {
        qCWarning(lcPanel()) << "The recording panel may show in captures:" << error.what();
    }
}

QCoro::Task<> stopThrough(QPointer<RecordingCoordinator> coordinator)
{
    // The coordinator tells the user of a failure.
    if (coordinator)
        co_await coordinator->stopRecordingReportingFailure();
}

} // namespace

FloatingRecordingPanelController::FloatingRecordingPanelController(QObject* parent)
    : QObject(parent)
{
    m_durationTimer.setInterval(1000);
    m_durationTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_durationTimer, &QTimer::timeout, this, &FloatingRecordingPanelController::tick);
}

FloatingRecordingPanelController::~FloatingRecordingPanelController()
{
    delete m_panel.data();
}

FloatingRecordingPanelView* FloatingRecordingPanelController::panel() const
{
    return m_panel.data();
}

void FloatingRecordingPanelController::attachCoordinator(RecordingCoordinator* coordinator)
{
    m_attached = coordinator;
}

void FloatingRecordingPanelController::post(std::function<void()> work)
{
    platform::runOnThreadOf(this, std::move(work));
}

void FloatingRecordingPanelController::publish()
{
    emit stateChanged();
    fitToContent();
}

// MARK: what the start flows and the coordinator call

void FloatingRecordingPanelController::storePosition(const QWidget* window)
{
    if (!window)
        return;
    const QRect frame = window->frameGeometry();
    m_storedPosition = QPoint(frame.x() + frame.width() / 2, frame.y() + frame.height() / 2);
}

void FloatingRecordingPanelController::showStarting(RecordingStartCoordinator&)
{
    m_recordingCoordinator = m_attached;
    resetForUse(true);
    post([this] { showPanel(); });
}

void FloatingRecordingPanelController::show(RecordingCoordinator& coordinator)
{
    m_recordingCoordinator = &coordinator;
    resetForUse(false);
    post([this] {
        showPanel();
        startDurationTimer();
    });
}

void FloatingRecordingPanelController::resetForUse(bool starting)
{
    m_isRecording = true;
    m_isPaused = false;
    m_isStarting = starting;
    m_recordingDuration = 0;
    m_startingCountdown = 0;
    publish();
}

void FloatingRecordingPanelController::hide()
{
    post([this] {
        stopDurationTimer();
        if (m_panel)
            m_panel->hide();
        m_isVisible = false;
        m_isRecording = false;
        m_recordingCoordinator = nullptr;
        m_isStarting = false;
        m_startingCountdown = 0;
        // The pause flag and the count stay until the next use resets them.
        publish();
    });
}

void FloatingRecordingPanelController::prewarmPanel()
{
    post([this] {
        // The windows that prewarm appear while a recording may be on screen: a panel in use
        // keeps its count and pause state.
        if (!m_isRecording) {
            m_isPaused = false;
            m_isStarting = false;
            m_recordingDuration = 0;
            m_startingCountdown = 0;
            publish();
        }
        if (!m_panel)
            createPanel(false);
    });
}

void FloatingRecordingPanelController::updateStartingCountdown(int seconds)
{
    post([this, seconds] {
        m_startingCountdown = std::max(0, seconds);
        publish();
    });
}

void FloatingRecordingPanelController::setPaused(bool paused)
{
    post([this, paused] {
        m_isPaused = paused;
        if (paused)
            stopDurationTimer();
        else
            startDurationTimer();
        publish();
    });
}

// MARK: the panel's buttons

void FloatingRecordingPanelController::stopRecording()
{
    if (!m_recordingCoordinator)
        return;
    QPointer<RecordingCoordinator> coordinator = m_recordingCoordinator;
    // The coordinator's stop hides the panel.
    platform::runOnMain([coordinator] { stopThrough(coordinator); });
}

void FloatingRecordingPanelController::cancelPreparation()
{
    if (!m_recordingCoordinator)
        return;
    QPointer<RecordingCoordinator> coordinator = m_recordingCoordinator;
    platform::runOnMain([coordinator] {
        if (coordinator)
            coordinator->cancelPreparation();
    });
    hide();
}

void FloatingRecordingPanelController::togglePause()
{
    if (!m_recordingCoordinator)
        return;
    QPointer<RecordingCoordinator> coordinator = m_recordingCoordinator;
    post([this, coordinator] {
        if (!coordinator)
            return;
        try {
            if (m_isPaused) {
                coordinator->resumeRecording();
                setPaused(false);
            } else {
                coordinator->pauseRecording();
                setPaused(true);
            }
        } catch (const std::exception& error) {
            platform::consoleLine(std::string("❌ Error toggling pause: ") + error.what());
        }
    });
}

// MARK: the window

void FloatingRecordingPanelController::showPanel()
{
    if (!m_panel) {
        createPanel(true);
        return;
    }
    // A panel already on screen (starting, then recording) stays where it is: its buttons are
    // where the user aims.
    if (!m_panel->isVisible()) {
        m_panel->resize(m_panel->sizeHint().expandedTo(m_panel->minimumSize()));
        positionPanel(nullptr);
    }
    m_panel->show();
    m_panel->raise();
    setVisibleFlag(true);
}

void FloatingRecordingPanelController::createPanel(bool show)
{
    delete m_panel.data();
    auto* panel = new FloatingRecordingPanelView(*this);
    // A tool window that stays on top, takes no focus and has no frame or title; no window
    // manager stacks it, so it stays above full-screen windows too, on every workspace.
    panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::WindowDoesNotAcceptFocus);
    FloatingWindow::keepAboveEverything(*panel, false);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    WindowShadow::refuseCompositorShadow(*panel);
    if (WindowShadow::available()) {
        panel->setAttribute(Qt::WA_TranslucentBackground);
        panel->setShadowed(true);
    } else {
        panel->setShaped(true); // without blending, the corners would show black
    }
    panel->resize(panel->sizeHint().expandedTo(panel->minimumSize()));
    keepOutOfCaptures(*panel);
    positionPanel(panel);
    m_panel = panel;
    if (show) {
        panel->show();
        panel->raise();
    } else {
        panel->hide();
    }
    setVisibleFlag(show);
}

void FloatingRecordingPanelController::positionPanel(FloatingRecordingPanelView* given)
{
    FloatingRecordingPanelView* panel = given ? given : m_panel.data();
    if (!panel)
        return;
    // The bar is what is placed; a shadow's margins lie around it.
    const QRect bar = panel->barRect();
    const int w = bar.width();
    const int h = bar.height();
    QPoint barAt;
    if (m_storedPosition) {
        barAt = QPoint(m_storedPosition->x() - w / 2, m_storedPosition->y() - h / 2);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect visible = screen->availableGeometry();
        barAt = QPoint(visible.x() + visible.width() - w - kEdgeInset, visible.y() + kEdgeInset);
    } else {
        return;
    }
    // A bar that stood at a screen's edge leaves the panel whole on that screen.
    const QRect placed(barAt, bar.size());
    barAt = ScreenPlacement::within(placed, ScreenPlacement::availableAreaFor(placed)).topLeft();
    panel->move(barAt - bar.topLeft());
}

void FloatingRecordingPanelController::fitToContent()
{
    if (!m_panel)
        return;
    const QSize wanted = m_panel->sizeHint().expandedTo(m_panel->minimumSize());
    if (wanted == m_panel->size())
        return;
    // The right edge stays: pause and stop sit at the right end, so a text that grows or
    // shrinks ("Starting...", "Rec in 3", the count) never moves them from under the pointer.
    const QRect was = m_panel->geometry();
    m_panel->resize(wanted);
    const QPoint at(
        was.x() + was.width() - wanted.width(), was.y() + (was.height() - wanted.height()) / 2);
    // Unless that would take the bar off its screen (one standing at the left edge grows).
    const QRect bar = m_panel->barRect();
    const QRect placed(at + bar.topLeft(), bar.size());
    m_panel->move(
        ScreenPlacement::within(placed, ScreenPlacement::availableAreaFor(placed)).topLeft()
        - bar.topLeft());
}

void FloatingRecordingPanelController::setVisibleFlag(bool visible)
{
    if (m_isVisible == visible)
        return;
    m_isVisible = visible;
    publish();
}

// MARK: the panel's clock: whole seconds while not paused

void FloatingRecordingPanelController::startDurationTimer()
{
    stopDurationTimer();
    m_durationTimer.start();
}

void FloatingRecordingPanelController::stopDurationTimer()
{
    m_durationTimer.stop();
}

void FloatingRecordingPanelController::tick()
{
    if (m_isPaused)
        return;
    m_recordingDuration += 1.0;
    publish();
}

} // namespace qv::ui
