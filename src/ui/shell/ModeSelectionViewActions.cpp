// The main window's actions: Record by mode, the whole-display start, the selector windows,
// and the device toggles.

#include "ui/shell/ModeSelectionView.h"

#include "capture/CameraCaptureEngine.h"
#include "platform/core/Console.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/x11/Compositing.h"
#include "platform/x11/ShareableContentProvider.h"
#include "platform/x11/X11Connection.h"
#include "services/ScreenRecordingPermission.h"
#include "ui/pickers/AreaSelectorWindows.h"
#include "ui/pickers/PickerConfiguration.h"
#include "ui/pickers/StartFlow.h"
#include "ui/pickers/WindowSelectorView.h"
#include "ui/shell/ModeButton.h"
#include "ui/style/DevicePixels.h"
#include "ui/style/ScreenPlacement.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QCursor>
#include <QScreen>

namespace qv::ui {
namespace {

// How long the windows that the main window covered get to repaint before the area overlay
// takes its picture of the screen (without a compositing manager).
constexpr std::chrono::milliseconds kRepaintAfterClose { 150 };

constexpr const char* kMainWindowTitle = "quorvantelis";

} // namespace

void ModeSelectionView::selectMode(RecordingMode mode)
{
    m_selectedMode = mode;
    for (RecordingMode each : allModes)
        modeButton(each)->setSelected(each == mode);
    if (mode == RecordingMode::window)
        openWindowSelector();
    else if (mode == RecordingMode::area)
        openAreaSelector();
}

void ModeSelectionView::startRecording()
{
    switch (m_selectedMode) {
    case RecordingMode::screen:
        startDisplayRecording();
        break;
    case RecordingMode::window:
        openWindowSelector();
        break;
    case RecordingMode::area:
        openAreaSelector();
        break;
    }
}

QWidget* ModeSelectionView::findMainWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (!window->isVisible() || (type != Qt::Window && type != Qt::Dialog))
            continue;
        if (window->windowTitle().isEmpty()
            || window->windowTitle() == QLatin1String(kMainWindowTitle))
            return window;
    }
    return nullptr;
}

void ModeSelectionView::closeMainWindow()
{
    if (m_fromStatusBar)
        return;
    QWidget* window = m_modeSelectionWindow ? m_modeSelectionWindow.data() : findMainWindow();
    if (window)
        window->close();
}

void ModeSelectionView::startDisplayRecording()
{
    m_cameraHeadDelay.stop();
    // A recording runs (or starts, or ends): the coordinator would refuse this one. Leave the
    // panel of the running recording and its trace alone and say why at once.
    if (!m_services.coordinator->canPrepare()) {
        StartFlow::showRefusal(m_services.alerts);
        return;
    }
    auto& coordinator = *m_services.coordinator;
    coordinator.beginStartupTrace("display");
    m_services.panel->storePosition(m_modeSelectionWindow);
    m_services.panel->showStarting(coordinator);
    coordinator.markStartupEvent("startingPanel.show");
    coordinator.hideFloatingCameraHead();
    closeMainWindow();
    runDisplayStart(m_services);
}

QCoro::Task<> ModeSelectionView::runDisplayStart(MainWindowServices services)
{
    // The task runs after the click that created it has been handled.
    co_await YieldToEventLoop {};
    std::string failure;
    try {
        const platform::ShareableDisplay display
            = co_await services.coordinator->resolvePrimaryDisplay();
        const RecordingConfiguration configuration
            = PickerConfiguration::build(qv::RecordingMode::screen(display));
        co_await YieldToEventLoop {};
        // A start the user cancelled ends quietly: a newer one may own the panel by then.
        if (!co_await services.coordinator->prepareRecording(configuration.mode, configuration))
            co_return;
        if (!co_await services.coordinator->startRecording())
            co_return;
        platform::consoleLine("✅ Recording started successfully");
        platform::consoleLine("📁 Output directory: " + configuration.outputDirectory.string());
        co_return;
    } catch (const std::exception& error) {
        failure = StartFlow::failureText(error);
    } catch (...) {
        failure = "Failed to start recording: unknown error";
    }
    services.panel->hide();
    services.coordinator->cancelStartupTrace("displayStartFailed");
    if (services.alerts)
        services.alerts->showAlert("Recording Error", failure, AlertStyle::critical);
}

void ModeSelectionView::openWindowSelector()
{
    m_cameraHeadDelay.stop();
    auto* selector = new WindowSelectorView(m_services.pickers());
    selector->setAttribute(Qt::WA_DeleteOnClose);
    // The panel (not its shadow) is 600 by 450 and centred.
    selector->resize(QSize(600, 450).grownBy(selector->shadowMargins()));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        selector->move(screen->availableGeometry().center() - selector->panelRect().center());
    ScreenPlacement::keepOnScreen(*selector);
    selector->show();
    selector->raise();
    selector->activateWindow();
    emit selectorOpened(selector);
    closeMainWindow();
}

void ModeSelectionView::openAreaSelector()
{
    m_cameraHeadDelay.stop();
    launchAreaSelector(m_services, this);
}

QCoro::Task<> ModeSelectionView::launchAreaSelector(
    MainWindowServices services, QPointer<ModeSelectionView> view)
{
    std::vector<platform::ShareableDisplay> displays;
    try {
        co_await ScreenRecordingPermission::ensureAuthorized();
        platform::X11Connection connection;
        displays = platform::ShareableContentProvider::displays(connection);
    } catch (const std::exception& error) {
        platform::consoleLine(std::string("Error: ") + error.what());
        co_return;
    }
    // The displays' frames are the server's pixels, the pointer's place the desktop's points.
    const QPoint pointer = DevicePixels::toPixels(QPointF(QCursor::pos()));
    for (const auto& display : displays) {
        const QRect frame(static_cast<int>(display.frame.x), static_cast<int>(display.frame.y),
            display.width(), display.height());
        if (!frame.contains(pointer))
            continue;
        // Without a compositing manager the overlay paints the screen as it was when it
        // opened: the main window goes first, and the windows it uncovered get a moment to
        // repaint, so the picture does not show the bar frozen in its old mode.
        const bool closing = view && view->closesOnStart();
        if (view)
            view->closeMainWindow();
        if (closing && !platform::hasCompositingManager())
            co_await QCoro::sleepFor(kRepaintAfterClose);
        const auto opened = AreaSelectorWindows::open(services.pickers(), display);
        if (view)
            emit view->selectorOpened(opened.panel);
        co_return;
    }
}

void ModeSelectionView::toggleMicrophone()
{
    // The sound server has no access gate of its own: turning the microphone on is granted.
    platform::SettingsStore::shared().setValue(QStringLiteral("recordMicrophone"),
        !platform::SettingsStore::shared().boolValue(QStringLiteral("recordMicrophone")));
}

void ModeSelectionView::toggleCamera()
{
    if (platform::SettingsStore::shared().boolValue(QStringLiteral("recordCamera"))) {
        platform::SettingsStore::shared().setValue(QStringLiteral("recordCamera"), false);
        return;
    }
    const auto access = CameraCaptureEngine::checkCameraPermission();
    if (access == CameraAuthorizationStatus::denied
        || access == CameraAuthorizationStatus::restricted)
        return;
    platform::SettingsStore::shared().setValue(QStringLiteral("recordCamera"), true);
    refreshCameras();
}

void ModeSelectionView::toggleSystemAudio()
{
    platform::SettingsStore::shared().setValue(QStringLiteral("recordSystemAudio"),
        !platform::SettingsStore::shared().boolValue(QStringLiteral("recordSystemAudio"), true));
}

} // namespace qv::ui
