/*
 * Lays out the bar's controls and keeps them in step with the settings store, which holds the
 * camera, microphone and system-audio state; the view keeps no copy of it. A click on a toggle or
 * a device menu writes a setting, and the observers registered in the constructor then recolour
 * the controls and show, hide or switch the camera head. Coming on screen resets the mode,
 * refreshes the device lists and starts the delay for the camera head. The paths that show the
 * head meet in showCameraHead, which decides whether it may appear. The device menus are rebuilt
 * from the current lists whenever those are refreshed.
 */
#include "ui/shell/ModeSelectionView.h"

#include "capture/CameraCaptureEngine.h"
#include "platform/desktop/SettingsStore.h"
#include "ui/pickers/PickerWarmUp.h"
#include "ui/pickers/SymbolButton.h"
#include "ui/shell/AudioDeviceManager.h"
#include "ui/shell/DeviceMenuButton.h"
#include "ui/shell/ModeButton.h"
#include "ui/shell/ModeSelectionWindowAccessor.h"
#include "ui/shell/RecordCircleButton.h"
#include "ui/style/RecordingColors.h"
#include "ui/style/SystemColors.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

namespace qv::ui {
namespace {

constexpr int kBarHeight = 52;

// The tint of each group while its setting is on; refreshSettingsLook gives it to the toggle and
// to the menu beside it.
const QColor kCameraOn = QColor::fromRgbF(0.2f, 0.8f, 0.4f);
const QColor kMicrophoneOn = QColor::fromRgbF(0.85f, 0.5f, 0.15f);
const QColor kSystemAudioOn = QColor::fromRgbF(0.9f, 0.7f, 0.1f);

bool flag(const char* key, bool fallback)
{
    return platform::SettingsStore::shared().boolValue(QLatin1String(key), fallback);
}

QString text(const char* key, const char* fallback)
{
    return platform::SettingsStore::shared().stringValue(
        QLatin1String(key), QLatin1String(fallback));
}

// A thin upright line between the bar's groups.
class BarDivider : public QWidget {
public:
    explicit BarDivider(QWidget* parent)
        : QWidget(parent)
    {
        // The box layout centres a widget that cannot grow, so in the 52-point bar the line keeps
        // 12 points free above and below.
        setFixedSize(1, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The temporary painter ends with this statement, so painting is finished before the
        // handler returns.
        QPainter(this).fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.15f));
    }
};

// Puts one colour into both of the button's colour slots, as the later setColors calls do. The
// object name matters beyond styling: changeEvent finds the close and settings buttons by it.
SymbolButton* symbolButton(const char* symbol, int side, QColor color, const char* objectName,
    const char* accessibleName, QWidget* parent)
{
    auto* button = new SymbolButton(QLatin1String(symbol), side, color, color, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setAccessibleName(QLatin1String(accessibleName));
    return button;
}

} // namespace

QString ModeSelectionView::label(RecordingMode mode)
{
    switch (mode) {
    case RecordingMode::screen:
        return QStringLiteral("Display");
    case RecordingMode::window:
        return QStringLiteral("Window");
    case RecordingMode::area:
        return QStringLiteral("Area");
    }
    // Reached only by a value outside the three enumerators. The switch has no default case, so a
    // compiler can warn when a new mode is not handled here.
    return {};
}

QString ModeSelectionView::iconName(RecordingMode mode)
{
    switch (mode) {
    case RecordingMode::screen:
        return QStringLiteral("tv");
    case RecordingMode::window:
        return QStringLiteral("macwindow");
    case RecordingMode::area:
        return QStringLiteral("viewfinder");
    }
    return {};
}

ModeSelectionView::ModeSelectionView(
    MainWindowServices services, bool fromStatusBar, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_fromStatusBar(fromStatusBar)
    , m_audioDeviceManager(new AudioDeviceManager(this))
{
    setObjectName(QStringLiteral("modeSelectionView"));
    setFixedHeight(kBarHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Must come before the observers and refreshSettingsLook, which use the toggles and menus it
    // creates. It needs the audio device manager in turn, because it fills the microphone menu;
    // that is why the manager is made in the initialiser list.
    buildBar();
    // The accessor is owned by this view as its child and stays out of the layout. Its first
    // report comes from a later turn of the event loop, so the window is still null when the
    // constructor returns.
    new ModeSelectionWindowAccessor(
        [this](QWidget* window) { m_modeSelectionWindow = window; }, this);

    connect(m_audioDeviceManager, &AudioDeviceManager::availableDevicesChanged, this,
        &ModeSelectionView::rebuildMicrophoneMenu);
    for (const char* key :
        { "recordCamera", "recordMicrophone", "recordSystemAudio", "cameraDevice" })
        platform::SettingsStore::shared().observe(
            QLatin1String(key), this, [this](const QVariant&) { refreshSettingsLook(); });
    // The coordinator's camera first, then the camera head: it shows when the camera is
    // switched on, goes when it is switched off (here or by its own close control) and follows
    // a change of camera while on.
    PickerWarmUp::followCameraSettings(this, m_services.pickers());
    platform::SettingsStore::shared().observe(
        QStringLiteral("recordCamera"), this, [this](const QVariant& value) {
            // Switching the camera on shows the head without the 400 ms delay. showCameraHead
            // still declines when the bar is hidden or the coordinator cannot prepare.
            if (value.toBool())
                showCameraHead();
            else
                m_services.coordinator->hideFloatingCameraHead();
        });
    // The camera head waits for the window to be placed; it takes the window and the camera as
    // they are when it comes, and none when the window has not been reported by then.
    m_cameraHeadDelay.setSingleShot(true);
    m_cameraHeadDelay.setInterval(400);
    connect(&m_cameraHeadDelay, &QTimer::timeout, this, &ModeSelectionView::showCameraHead);
    platform::SettingsStore::shared().observe(
        QStringLiteral("cameraDevice"), this, [this](const QVariant& value) {
            // While the camera is off a new choice just stays in the store; showCameraHead reads
            // it when the camera is next switched on.
            if (flag("recordCamera", false))
                m_services.coordinator->switchFloatingCamera(value.toString().toStdString());
        });
    // The three toggles were made with an invalid QColor; this gives them their first real colours
    // and sets whether the audio menus can open.
    refreshSettingsLook();
}

void ModeSelectionView::buildBar()
{
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(0, 0, 0, 0);
    // The gaps differ from group to group, so the layout's own spacing is zero and each gap is an
    // explicit addSpacing.
    bar->setSpacing(0);

    auto* close = symbolButton(
        "xmark", 12, SystemColors::gray(palette(), 0.6), "closeButton", "Quit", this);
    connect(close, &QAbstractButton::clicked, this, &ModeSelectionView::quitRequested);
    bar->addSpacing(12);
    bar->addWidget(close);
    bar->addSpacing(8);
    bar->addWidget(new BarDivider(this));

    bar->addSpacing(12);
    // The buttons are stored in the order of allModes, which must stay the order of the
    // enumerators: modeButton uses the enum's value as the index, so area, with value 2, is the
    // third button.
    for (RecordingMode mode : allModes) {
        // No gap before the first button: three modes get two gaps of 8, and the 12 points after
        // the divider stay 12.
        if (mode != allModes[0])
            bar->addSpacing(8);
        auto* button = new ModeButton(label(mode), iconName(mode), this);
        // The object name is derived from the visible label, "Display" giving "displayModeButton",
        // so a changed label changes the name that lookups and style sheets see.
        button->setObjectName(label(mode).toLower() + QStringLiteral("ModeButton"));
        connect(button, &QAbstractButton::clicked, this, [this, mode] { selectMode(mode); });
        m_modeButtons.push_back(button);
        bar->addWidget(button);
    }
    bar->addSpacing(12);
    bar->addWidget(new BarDivider(this));

    bar->addSpacing(12);
    m_cameraToggle = symbolButton("video.fill", 15, QColor(), "cameraToggle", "Camera", this);
    connect(m_cameraToggle, &QAbstractButton::clicked, this, &ModeSelectionView::toggleCamera);
    m_cameraMenu = new DeviceMenuButton(9, this);
    m_cameraMenu->setObjectName(QStringLiteral("cameraMenu"));
    m_cameraMenu->setAccessibleName(QStringLiteral("Choose Camera"));
    bar->addWidget(m_cameraToggle);
    bar->addSpacing(6);
    bar->addWidget(m_cameraMenu);
    bar->addSpacing(12);

    m_microphoneToggle
        = symbolButton("mic.fill", 15, QColor(), "microphoneToggle", "Microphone", this);
    connect(
        m_microphoneToggle, &QAbstractButton::clicked, this, &ModeSelectionView::toggleMicrophone);
    m_microphoneMenu = new DeviceMenuButton(8, this);
    m_microphoneMenu->setObjectName(QStringLiteral("microphoneMenu"));
    m_microphoneMenu->setAccessibleName(QStringLiteral("Choose Microphone"));
    m_systemAudioToggle = symbolButton(
        "speaker.wave.2.fill", 15, QColor(), "systemAudioToggle", "System Audio", this);
    connect(m_systemAudioToggle, &QAbstractButton::clicked, this,
        &ModeSelectionView::toggleSystemAudio);
    m_systemAudioMenu = new DeviceMenuButton(8, this);
    m_systemAudioMenu->setObjectName(QStringLiteral("systemAudioMenu"));
    m_systemAudioMenu->setAccessibleName(QStringLiteral("Choose System Audio"));
    m_systemAudioMenu->menu()->addAction(QStringLiteral("System Default"));
    auto* settingsButton = symbolButton("gearshape.fill", 16, SystemColors::gray(palette(), 0.6),
        "settingsButton", "Settings", this);
    connect(settingsButton, &QAbstractButton::clicked, this, &ModeSelectionView::settingsRequested);
    m_recordButton = new RecordCircleButton(this);
    m_recordButton->setObjectName(QStringLiteral("recordButton"));
    connect(m_recordButton, &QAbstractButton::clicked, this, &ModeSelectionView::startRecording);

    bar->addWidget(m_microphoneToggle);
    bar->addSpacing(6);
    bar->addWidget(m_microphoneMenu);
    bar->addSpacing(4 + 6);
    bar->addWidget(m_systemAudioToggle);
    bar->addSpacing(6);
    bar->addWidget(m_systemAudioMenu);
    bar->addSpacing(8 + 6);
    bar->addWidget(settingsButton);
    bar->addSpacing(8 + 6);
    bar->addWidget(m_recordButton);
    bar->addSpacing(12);

    // No cameras have been discovered yet, so this menu holds just its default entry and a
    // separator until showEvent refreshes the list.
    rebuildCameraMenu();
    rebuildMicrophoneMenu();
    // Marks the button directly. selectMode would do more than that: for the window and area modes
    // it also opens a selector.
    modeButton(m_selectedMode)->setSelected(true);
}

ModeButton* ModeSelectionView::modeButton(RecordingMode mode) const
{
    // The checked access throws if a mode is asked for before buildBar has made its button.
    return m_modeButtons.at(static_cast<size_t>(mode));
}

QRectF ModeSelectionView::barRect() const
{
    return QRectF(rect());
}

// Reads the three switches afresh and sets every toggle and menu from them, so it can be called
// after any change without knowing which setting moved.
void ModeSelectionView::refreshSettingsLook()
{
    const bool camera = flag("recordCamera", false);
    const bool microphone = flag("recordMicrophone", false);
    // With nothing stored, system audio counts as on. toggleSystemAudio uses the same fallback,
    // and the two must agree: the first click then turns the shown "on" into a stored false. With
    // different fallbacks that click could store what is already shown.
    const bool systemAudio = flag("recordSystemAudio", true);
    auto tint = [](SymbolButton* button, QColor color) { button->setColors(color, color); };
    tint(m_cameraToggle, camera ? kCameraOn : SystemColors::gray(palette(), 0.5));
    tint(m_microphoneToggle, microphone ? kMicrophoneOn : SystemColors::gray(palette(), 0.5));
    tint(m_systemAudioToggle, systemAudio ? kSystemAudioOn : SystemColors::gray(palette(), 0.5));
    m_cameraMenu->setColor(camera ? kCameraOn : SystemColors::gray(palette(), 0.5));
    m_microphoneMenu->setColor(microphone ? kMicrophoneOn : SystemColors::gray(palette(), 0.4));
    m_systemAudioMenu->setColor(systemAudio ? kSystemAudioOn : SystemColors::gray(palette(), 0.4));
    // The camera menu opens whatever the camera setting; the audio menus only while theirs is on.
    m_microphoneMenu->setEnabled(microphone);
    // A disabled menu cannot be opened, so a device is chosen here only while its sound source is
    // being recorded.
    m_systemAudioMenu->setEnabled(systemAudio);
}

void ModeSelectionView::rebuildCameraMenu()
{
    QMenu* menu = m_cameraMenu->menu();
    // Clearing deletes the actions the menu owns, and their connections go with them, so repeated
    // rebuilds do not pile up handlers.
    menu->clear();
    // Stores the word that showCameraHead also falls back to when no camera was ever chosen.
    // Unlike a named camera below, this entry leaves the camera switched on or off as it was.
    connect(menu->addAction(QStringLiteral("Default Camera")), &QAction::triggered, this, [] {
        platform::SettingsStore::shared().setValue(
            QStringLiteral("cameraDevice"), QStringLiteral("default"));
    });
    menu->addSeparator();
    for (const auto& camera : m_availableCameras) {
        const QString name = QString::fromStdString(camera.localizedName);
        // The name is captured by value, because refreshCameras replaces the list it came from.
        connect(menu->addAction(name), &QAction::triggered, this, [name] {
            platform::SettingsStore::shared().setValue(QStringLiteral("cameraDevice"), name);
            // Picking a named camera also switches the camera on. The device is stored first, so
            // that showCameraHead, called for the change of "recordCamera", already reads the new
            // name.
            if (!flag("recordCamera", false))
                platform::SettingsStore::shared().setValue(QStringLiteral("recordCamera"), true);
        });
    }
}

// Runs again whenever the audio device manager reports a changed list. Its entries need not switch
// the microphone on as the camera's do, because the menu is disabled while the microphone is off.
void ModeSelectionView::rebuildMicrophoneMenu()
{
    QMenu* menu = m_microphoneMenu->menu();
    menu->clear();
    connect(menu->addAction(QStringLiteral("Default")), &QAction::triggered, this, [] {
        platform::SettingsStore::shared().setValue(
            QStringLiteral("microphoneDevice"), QStringLiteral("default"));
    });
    menu->addSeparator();
    for (const auto& device : m_audioDeviceManager->availableDevices()) {
        const QString name = QString::fromStdString(device.localizedName);
        connect(menu->addAction(name), &QAction::triggered, this, [name] {
            platform::SettingsStore::shared().setValue(QStringLiteral("microphoneDevice"), name);
        });
    }
}

void ModeSelectionView::refreshCameras()
{
    // The list and the menu are replaced together, so the menu does not offer cameras from an
    // earlier discovery.
    m_availableCameras = CameraCaptureEngine::discoverCameras();
    rebuildCameraMenu();
}

void ModeSelectionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. The bar then keeps its mode and lists; the reset below is for a show made by the
    // application.
    if (event->spontaneous())
        return;
    // A bar brought back after a Window or Area session is a new view to the user: Record on it
    // records the display, as on the first one.
    selectMode(RecordingMode::screen);
    m_audioDeviceManager->refreshDevices();
    refreshCameras();
    // Content cache, panel, and the camera while it is on.
    PickerWarmUp::onShown(m_services.pickers());
    if (flag("recordCamera", false))
        m_cameraHeadDelay.start();
}

void ModeSelectionView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising is spontaneous and leaves the camera head alone; hiding or closing by the
    // application takes it away and cancels one still waiting for its delay.
    if (!event->spontaneous()) {
        m_cameraHeadDelay.stop();
        m_services.coordinator->hideFloatingCameraHead();
    }
}

// Brings the head back at once, without the delay, since the window has long been placed. Whether
// the bar is on screen is left to showCameraHead.
void ModeSelectionView::recorderFreed()
{
    if (flag("recordCamera", false))
        showCameraHead();
}

void ModeSelectionView::showCameraHead()
{
    // Only beside the bar on screen, and never while a recording starts or runs: the head would
    // lie over what is recorded.
    if (!isVisible() || !m_services.coordinator->canPrepare())
        return;
    m_services.coordinator->showFloatingCameraHead(
        text("cameraDevice", "default").toStdString(), m_modeSelectionWindow);
}

// The grays come from the palette: a new theme recolours the symbols drawn with them.
void ModeSelectionView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive before buildBar has run, when the toggles that
    // refreshSettingsLook dereferences are still null.
    if (event->type() != QEvent::PaletteChange || m_modeButtons.empty())
        return;
    const QColor idle = SystemColors::gray(palette(), 0.6);
    // These two buttons have no member pointers and are found by object name, so the names must
    // match those given in buildBar.
    for (const char* name : { "closeButton", "settingsButton" })
        if (auto* button = findChild<SymbolButton*>(QLatin1String(name)))
            button->setColors(idle, idle);
    refreshSettingsLook();
}

void ModeSelectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a pen the shape gets no outline. The area outside the 10-point corners is not
    // painted here.
    painter.setPen(Qt::NoPen);
    painter.setBrush(RecordingColors::panel());
    painter.drawRoundedRect(barRect(), 10, 10);
}

} // namespace qv::ui
