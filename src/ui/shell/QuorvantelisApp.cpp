#include "ui/shell/QuorvantelisApp.h"

#include "model/Constants.h"
#include "platform/desktop/ApplicationInstance.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/x11/WindowStacking.h"
#include "recording/RecordingCoordinator.h"
#include "services/ErrorReporter.h"
#include "ui/overlays/CursorOverlayWindowSet.h"
#include "ui/panel/FloatingRecordingPanelView.h"
#include "ui/pickers/MessageBoxAlerts.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/TaskbarPresence.h"
#include "ui/shell/CoordinatorStartAdapter.h"
#include "ui/shell/MainWindowReturn.h"
#include "ui/shell/ModeSelectionView.h"
#include "ui/shell/SecondClickGuard.h"
#include "ui/shell/WindowConfigurator.h"
#include "ui/studio/StudioEditorWindowSet.h"
#include "ui/style/CaptureExclusion.h"
#include "ui/style/FloatingWindow.h"
#include "ui/style/ScreenPlacement.h"
#include "ui/trimmer/VideoTrimmerManager.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace qv::ui {
namespace {

// Stacks a window beneath another now and again once the server shows it: a window manager that
// takes it on after the first request stacks it by its own rule (openbox put the bar over the
// trimmer that had not got the focus yet).
class StackBeneathOnceShown : public QObject {
public:
    StackBeneathOnceShown(QWidget& window, QWidget& front)
        : QObject(&window)
        , m_window(window)
        , m_front(&front)
    {
        restack();
        if (QWindow* handle = window.windowHandle())
            handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_window.windowHandle()->isExposed()) {
            restack();
            deleteLater();
        }
        return false;
    }

private:
    void restack()
    {
        if (!m_front || !m_front->isVisible())
            return;
        platform::stackWindowBelow(
            static_cast<uint32_t>(m_window.winId()), static_cast<uint32_t>(m_front->winId()));
        // openbox leaves a new window where it put it at such a request; it raises the window
        // in front at its own.
        m_front->raise();
    }

    QWidget& m_window;
    QPointer<QWidget> m_front;
};

} // namespace

QuorvantelisApp::QuorvantelisApp(QObject* parent)
    : QObject(parent)
{
}

QuorvantelisApp::~QuorvantelisApp()
{
    delete m_mainWindow;
    ErrorReporter::setAlertPresenter(nullptr);
}

bool QuorvantelisApp::launch(const QStringList& arguments)
{
    // Every window of ours, from the first, stays out of display recordings.
    CaptureExclusion::install();
    m_instance = std::make_unique<platform::ApplicationInstance>(
        QString::fromStdString(Constants::bundleIdentifier()));
    if (m_instance->claim() == platform::ApplicationInstance::Role::secondary)
        return false;
    connect(m_instance.get(), &platform::ApplicationInstance::activationRequested, this,
        &QuorvantelisApp::reopen);

    m_alerts = std::make_shared<MessageBoxAlerts>();
    ErrorReporter::setAlertPresenter(m_alerts);
    m_panels = PanelWindows::create();
    RecordingWindows windows;
    m_panels.fill(windows);
    windows.cursorOverlay = std::make_shared<CursorOverlayWindowSet>();
    windows.trimmer = VideoTrimmerManager::sharedPointer();
    windows.studioEditor = std::make_shared<StudioEditorWindowSet>();
    m_coordinator = std::make_unique<RecordingCoordinator>(std::move(windows));
    m_panels.attach(*m_coordinator);
    m_startCoordinator = std::make_shared<CoordinatorStartAdapter>(*m_coordinator);

    m_delegate.applicationDidFinishLaunching(arguments);
    // The taskbar choice holds for every window from the first one on.
    TaskbarPresence::apply(
        platform::SettingsStore::shared().boolValue(QStringLiteral("showInDock"), true));
    QApplication::setQuitOnLastWindowClosed(
        AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    // The panel shown while the main window is up (a start that leaves it open) must not
    // cover it either; only the moment the panel appears counts, so a panel dragged over the
    // bar later stays where the user put it.
    connect(m_panels.panel.get(), &FloatingRecordingPanelController::stateChanged, this, [this] {
        const bool visible = m_panels.panel->isVisible();
        if (visible && !m_panelWasVisible)
            keepMainWindowClearOfPanel();
        m_panelWasVisible = visible;
    });
    m_secondClickGuard = std::make_unique<SecondClickGuard>();
    m_mainWindowReturn = std::make_unique<MainWindowReturn>(
        *m_panels.panel, *m_coordinator, [this] { return iconInTray(); },
        [this] {
            bringMainWindowBack();
            // Back where the panel was, it takes none of a double-click on the panel's Stop.
            m_secondClickGuard->guard(m_mainWindow);
        });
    // The head stays away while a recording starts and runs; once the recorder is free it comes
    // back beside a bar that stayed on screen (one a second launch brought back).
    connect(m_coordinator.get(), &RecordingCoordinator::recordingStateChanged, this,
        [this](const RecordingState& state) {
            if (state.kind() != RecordingState::Kind::idle || !m_mainWindow)
                return;
            if (auto* view = m_mainWindow->findChild<ModeSelectionView*>())
                view->recorderFreed();
        });
    m_mainWindow = createMainWindow();
    m_mainWindow->show();
    return true;
}

bool QuorvantelisApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mainWindow && event->type() == QEvent::Hide && !event->spontaneous()) {
        m_upWhenBarLeft.clear();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != m_mainWindow && FloatingWindow::isOrdinaryWindowShown(*window))
                m_upWhenBarLeft.emplace_back(window);
    }
    return false;
}

QWidget* QuorvantelisApp::createMainWindow()
{
    auto* window = new QWidget;
    window->setWindowTitle(QLatin1String(kMainWindowTitle));
    window->setObjectName(QStringLiteral("mainWindow"));
    auto* view = new ModeSelectionView(
        MainWindowServices { m_startCoordinator, m_panels.startingPanel(), m_alerts }, false,
        window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view, 0, Qt::AlignCenter);
    connect(view, &ModeSelectionView::quitRequested, this, [this] { requestQuit(); });
    connect(view, &ModeSelectionView::settingsRequested, this, [] { SettingsWindow::present(); });
    connect(view, &ModeSelectionView::selectorOpened, m_mainWindowReturn.get(),
        &MainWindowReturn::watchSelector);

    window->installEventFilter(this);
    WindowConfigurator::configureWindow(window);
    layout->activate();
    WindowConfigurator::maskWithoutCompositor(window, view, 10);
    return window;
}

void QuorvantelisApp::reopen()
{
    // While an area or a window is being chosen, the bar would lie inside the area: the
    // selector comes forward instead. During a recording the bar may come back: recordings
    // leave it out, and its camera head waits until nothing records.
    if (QWidget* selector = m_mainWindowReturn ? m_mainWindowReturn->openSelector() : nullptr) {
        selector->raise();
        selector->activateWindow();
        return;
    }
    // With any window on screen (the bar, a trimmer, Settings) a reopen does nothing else: the
    // bar comes back only when no window is there.
    if (AppDelegate::hasVisibleWindows())
        return;
    bringMainWindowBack();
}

bool QuorvantelisApp::iconInTray() const
{
    const QSystemTrayIcon* item = m_panels.statusBar->statusItem();
    return item && item->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

QWidget* QuorvantelisApp::windowInFront() const
{
    QWidget* front = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == m_mainWindow || !FloatingWindow::isOrdinaryWindowShown(*window))
            continue;
        if (window->isActiveWindow())
            return window;
        // One opened since (the trimmer an end opened) is about to get the keyboard; one that
        // was up already (Settings) may lie behind another program's window by now: the bar
        // beneath it was hidden, and raising it put it over the program the user works in.
        const bool upBefore = std::any_of(m_upWhenBarLeft.begin(), m_upWhenBarLeft.end(),
            [window](const QPointer<QWidget>& up) { return up == window; });
        if (!upBefore)
            front = window;
    }
    return front;
}

void QuorvantelisApp::bringMainWindowBack()
{
    if (m_mainWindow && m_mainWindow->isVisible())
        return;
    if (QWidget* front = windowInFront()) {
        // A window of ours that is up (the trimmer an end opened, Settings) keeps the front and
        // the keyboard: the bar comes back behind it.
        if (!m_mainWindow)
            m_mainWindow = createMainWindow();
        m_mainWindow->setAttribute(Qt::WA_ShowWithoutActivating);
        m_mainWindow->show();
        m_mainWindow->setAttribute(Qt::WA_ShowWithoutActivating, false);
        new StackBeneathOnceShown(*m_mainWindow, *front);
    } else if (AppDelegate::applicationShouldHandleReopen(false)) {
        m_mainWindow = createMainWindow();
        m_mainWindow->show();
    }
    // The window shown again (made anew or brought back) stays off a recording's panel.
    keepMainWindowClearOfPanel();
}

void QuorvantelisApp::keepMainWindowClearOfPanel()
{
    const QWidget* panel = m_panels.panel->panel();
    if (!m_mainWindow || !m_mainWindow->isVisible() || !panel || !panel->isVisible())
        return;
    const QScreen* screen
        = m_mainWindow->screen() ? m_mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = m_mainWindow->frameGeometry();
    const QPoint clear
        = WindowConfigurator::clearOf(frame, panel->frameGeometry(), screen->availableGeometry());
    m_mainWindow->move(
        ScreenPlacement::within(QRect(clear, frame.size()), screen->availableGeometry()).topLeft());
}

void QuorvantelisApp::requestQuit(bool askTrimmers)
{
    auto& trimmers = VideoTrimmerManager::shared();
    if (!askTrimmers) {
        trimmers.discardAllTrimmers();
    } else {
        // A trimmer with work to lose asks first; the quit waits for the user's next try.
        trimmers.closeAllTrimmers();
        if (trimmers.openCount() > 0)
            return;
    }
    quitAfterRecording();
}

QCoro::Task<> QuorvantelisApp::quitAfterRecording()
{
    if (m_quitting)
        co_return;
    m_quitting = true;
    // The recording ends because the application does: no bar comes back for it.
    if (m_mainWindowReturn)
        m_mainWindowReturn->stop();
    if (m_coordinator) {
        using Kind = RecordingState::Kind;
        // A stop already under way (the panel's) finishes first.
        while (m_coordinator->recordingState().kind() == Kind::finalizing
            || m_coordinator->recordingState().kind() == Kind::completed)
            co_await qCoro(m_coordinator.get(), &RecordingCoordinator::recordingStateChanged);
        const Kind kind = m_coordinator->recordingState().kind();
        if (m_coordinator->canStop()) {
            // A failure is told, with where the recording was kept, before the app goes.
            co_await m_coordinator->stopRecordingReportingFailure();
        } else if (kind == Kind::preparing || kind == Kind::ready) {
            m_coordinator->cancelPreparation();
        }
    }
    QCoreApplication::quit();
}

} // namespace qv::ui
