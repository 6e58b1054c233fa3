/*
 * Builds the display picker window and turns the chosen tile into a recording. The model owns the
 * pictures and signals each change of its list, on which the whole grid is made anew, while the
 * chosen display is kept here as a copy and so outlasts both list and tiles. Showing the window
 * starts a refresh and reads the cameras again; hiding it stops the model. Start packs the choice
 * and the auto-stop minutes into a StartFlow that needs nothing more from the view, since the view
 * is closed on the way.
 */
#include "ui/pickers/ScreenSelectorView.h"

#include "capture/CameraCaptureEngine.h"
#include "platform/core/Console.h"
#include "platform/desktop/SettingsStore.h"
#include "ui/pickers/PickerConfiguration.h"
#include "ui/pickers/PickerControls.h"
#include "ui/pickers/PickerWarmUp.h"
#include "ui/pickers/ScreenThumbnailButton.h"
#include "ui/pickers/StartFlow.h"
#include "ui/style/RecordingColors.h"
#include "ui/style/Symbol.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace qv::ui {
namespace {

} // namespace

// The order of the steps counts: rebuildGrid() uses m_grid, m_gridContent and m_startButton, which
// have no initial value, so it is first called at the very end, once the scroll area and the
// action bar have set them.
ScreenSelectorView::ScreenSelectorView(
    PickerServices services, ScreenSelectorViewModel::Backend backend, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_model(new ScreenSelectorViewModel(std::move(backend), this))
{
    // More than a caption: the hand-over in startRecording() finds the picker windows to close by
    // this exact title.
    setWindowTitle(QString::fromLatin1(kTitle));
    setObjectName(QStringLiteral("screenSelector"));
    setFixedSize(780, 555);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(15);
    root->addWidget(
        PickerControls::headline(QStringLiteral("Please select the screen to record"), this), 0,
        Qt::AlignHCenter);

    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(445);
    // Lets the content widget follow the size its tiles need. Without it the content would keep
    // its own size when tiles are added later.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent because scroll->setWidget() below takes ownership of it.
    m_gridContent = new QWidget;
    m_grid = new QGridLayout(m_gridContent);
    // The margin centres the tiles: two small ones take 2 × 340 + 30 = 710 points, as does the one
    // large tile (672 + 2 × 19), and 780 - 710 leaves 35 on either side. A change to the tile's
    // padding or the spacing has to be balanced here.
    m_grid->setContentsMargins(35, 0, 0, 0);
    m_grid->setHorizontalSpacing(30);
    m_grid->setVerticalSpacing(14);
    // Keeps a few tiles together in the corner instead of spreading them over the free height of
    // the scroll area.
    m_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(m_gridContent);
    root->addWidget(scroll);

    const auto bar = PickerControls::actionBar(buildOptions(), this);
    connect(bar.refresh, &QToolButton::clicked, m_model, &ScreenSelectorViewModel::refreshScreens);
    connect(bar.autoStop, &QToolButton::clicked, this, [this] { openAutoStopPopover(); });
    connect(bar.start, &QToolButton::clicked, this, &ScreenSelectorView::startRecording);
    m_startButton = bar.start;
    root->addLayout(bar.layout);
    root->addStretch();

    connect(m_model, &ScreenSelectorViewModel::screenThumbnailsChanged, this,
        &ScreenSelectorView::rebuildGrid);
    PickerWarmUp::followCameraSettings(this, m_services);
    rebuildGrid();
}

// Lays the options out as three pairs of columns, label then control, over two rows. The camera
// controls are the only ones kept as members, because refreshCameras() and the switch work on them
// later.
QWidget* ScreenSelectorView::buildOptions()
{
    auto* options = new QWidget(this);
    auto* row = new QGridLayout(options);
    row->setContentsMargins(18, 0, 0, 0);
    row->setHorizontalSpacing(8);
    row->setVerticalSpacing(10);
    row->addWidget(new QLabel(QStringLiteral("Resolution"), options), 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Frame Rate"), options), 1, 0);
    row->addWidget(
        PickerControls::settingPicker(QStringLiteral("resolution"), 1,
            { { QStringLiteral("High (Native)"), 2 }, { QStringLiteral("Normal (1x)"), 1 },
                { QStringLiteral("Low (0.5x)"), 0 } },
            options),
        0, 1);
    // Each entry pairs a label with the bare number, so 60 becomes "60 FPS" with the value 60.
    std::vector<std::pair<QString, QVariant>> rates;
    for (int rate : { 240, 144, 120, 90, 60, 30, 24, 15, 10 })
        rates.emplace_back(QStringLiteral("%1 FPS").arg(rate), rate);
    row->addWidget(
        PickerControls::settingPicker(QStringLiteral("frameRate"), 60, rates, options), 1, 1);
    row->addWidget(new QLabel(QStringLiteral("Quality"), options), 0, 2);
    row->addWidget(new QLabel(QStringLiteral("Background"), options), 1, 2);
    row->addWidget(PickerControls::settingPicker(QStringLiteral("videoQuality"), 1.0,
                       { { QStringLiteral("High"), 1.0 }, { QStringLiteral("Medium"), 0.7 },
                           { QStringLiteral("Low"), 0.3 } },
                       options),
        0, 3);
    row->addWidget(PickerControls::settingPicker(QStringLiteral("backgroundColor"),
                       QStringLiteral("wallpaper"),
                       { { QStringLiteral("Wallpaper"), QStringLiteral("wallpaper") },
                           { QStringLiteral("Black"), QStringLiteral("black") },
                           { QStringLiteral("White"), QStringLiteral("white") },
                           { QStringLiteral("Gray"), QStringLiteral("gray") } },
                       options),
        1, 3);
    row->addWidget(new QLabel(QStringLiteral("Camera"), options), 0, 4);
    row->addWidget(new QLabel(QStringLiteral("Device"), options), 1, 4);
    m_cameraSwitch = new QCheckBox(options);
    m_cameraSwitch->setObjectName(QStringLiteral("cameraSwitch"));
    m_cameraSwitch->setAccessibleName(QStringLiteral("Camera"));
    // Set before toggled is connected: restoring a stored "on" would otherwise run the handler
    // below, which uses m_cameraDevices while it is still null.
    m_cameraSwitch->setChecked(
        platform::SettingsStore::shared().boolValue(QStringLiteral("recordCamera"), false));
    // Switching on searches for cameras again, so one plugged in since the window opened is
    // listed. Switching off only disables the list and leaves the stored device alone.
    connect(m_cameraSwitch, &QCheckBox::toggled, this, [this](bool on) {
        platform::SettingsStore::shared().setValue(QStringLiteral("recordCamera"), on);
        m_cameraDevices->setEnabled(on);
        if (on)
            refreshCameras();
    });
    row->addWidget(m_cameraSwitch, 0, 5);
    m_cameraDevices = new QComboBox(options);
    m_cameraDevices->setObjectName(QStringLiteral("cameraDevicePicker"));
    m_cameraDevices->setMinimumWidth(120);
    m_cameraDevices->setEnabled(m_cameraSwitch->isChecked());
    // activated comes only from a choice by the user, not from changes made in code. With
    // currentIndexChanged, the clearing and refilling in refreshCameras() would overwrite the
    // stored device.
    connect(m_cameraDevices, &QComboBox::activated, this, [this](int i) {
        platform::SettingsStore::shared().setValue(
            QStringLiteral("cameraDevice"), m_cameraDevices->itemData(i));
    });
    row->addWidget(m_cameraDevices, 1, 5);
    refreshCameras();
    return options;
}

// Fills the list anew and selects the stored device again. A camera is known by its name, which
// serves as both label and stored value.
void ScreenSelectorView::refreshCameras()
{
    // Linux asks no permission for cameras: the device list is what the user may record.
    m_cameraDevices->clear();
    m_cameraDevices->addItem(QStringLiteral("Default"), QStringLiteral("default"));
    for (const auto& camera : CameraCaptureEngine::discoverCameras())
        m_cameraDevices->addItem(QString::fromStdString(camera.localizedName),
            QString::fromStdString(camera.localizedName));
    const QString stored = platform::SettingsStore::shared().stringValue(
        QStringLiteral("cameraDevice"), QStringLiteral("default"));
    // A stored camera that is not connected gives index -1, which leaves the box without a choice.
    // The setting keeps the name, so the camera is selected again once a later search finds it.
    m_cameraDevices->setCurrentIndex(m_cameraDevices->findData(stored));
}

// Makes every tile anew from the model's list, since a tile takes its size and its selected look
// only when it is constructed.
void ScreenSelectorView::rebuildGrid()
{
    // takeAt() gives up the layout item but does not delete the widget in it, so both are deleted
    // here. Taking index 0 until nothing comes back empties the grid.
    while (auto* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& thumbnails = m_model->screenThumbnails();
    const bool single = thumbnails.size() == 1;
    for (size_t i = 0; i < thumbnails.size(); ++i) {
        // Each refresh loads new display values, so the choice is matched with sameAs() and
        // carries over to the new tile of the same display.
        const bool selected = m_selectedScreen && m_selectedScreen->sameAs(thumbnails[i].screen);
        auto* tile = new ScreenThumbnailButton(thumbnails[i], single, selected, m_gridContent);
        connect(tile, &QAbstractButton::clicked, this,
            [this, i] { chooseScreen(static_cast<int>(i)); });
        // Fills row by row: the fourth tile, i = 3, goes to row 1, column 1.
        m_grid->addWidget(
            tile, static_cast<int>(i / 2), static_cast<int>(i % 2), Qt::AlignLeft | Qt::AlignTop);
    }
    // Depends on the choice and not on the tiles, so Start stays enabled while a refresh has
    // emptied the grid.
    m_startButton->setEnabled(m_selectedScreen.has_value());
}

// Takes an index into the model's present list and ignores one outside it. The display is copied,
// because the next refresh clears that list.
void ScreenSelectorView::chooseScreen(int index)
{
    const auto& thumbnails = m_model->screenThumbnails();
    if (index < 0 || index >= static_cast<int>(thumbnails.size()))
        return;
    m_selectedScreen = thumbnails[static_cast<size_t>(index)].screen;
    rebuildGrid();
}

void ScreenSelectorView::setAutoStopMinutes(int minutes)
{
    m_autoStopMinutes = minutes;
}

// The popover is attached to the button found by its object name, opens with the present minutes
// and returns new ones through the callback.
QWidget* ScreenSelectorView::openAutoStopPopover()
{
    return PickerControls::openAutoStopPopover(
        findChild<QWidget*>(QStringLiteral("autoStopButton")), m_autoStopMinutes,
        [this](int minutes) { setAutoStopMinutes(minutes); });
}

// Does nothing until a display is chosen. The functions given to the flow capture copies and never
// this, as the flow closes this window before the recording starts.
void ScreenSelectorView::startRecording()
{
    if (!m_selectedScreen)
        return;
    const RecordingMode mode = RecordingMode::screen(*m_selectedScreen);
    const PickerConfiguration::FixedStartOptions fixed { m_autoStopMinutes };
    StartFlow flow;
    flow.services = m_services;
    flow.traceSource = "screenSelector";
    flow.cancelReason = "screenSelectorStartFailed";
    flow.buildConfiguration = [mode, fixed] { return PickerConfiguration::build(mode, fixed); };
    // Closes the visible pickers by title, which spares the flow a pointer to the view. Closing
    // also runs hideEvent(), so no further thumbnails are begun while the recording starts.
    flow.handOver = [services = m_services] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowTitle() == QLatin1String(kTitle) && window->isVisible())
                window->close();
        services.panel->showStarting(*services.coordinator);
        services.coordinator->markStartupEvent("startingPanel.show");
    };
    flow.onStarted = [](const RecordingConfiguration& configuration) {
        platform::consoleLine("✅ Recording started successfully");
        platform::consoleLine("📁 Output directory: " + configuration.outputDirectory.string());
    };
    // The returned task is not awaited: a QCoro task starts at once and runs on after its handle
    // is dropped.
    StartFlow::run(std::move(flow));
}

void ScreenSelectorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, such as a restore after minimising, and
    // keeps the pictures already there.
    if (event->spontaneous())
        return;
    m_model->refreshScreens();
    refreshCameras();
    PickerWarmUp::onShown(m_services);
}

// Minimising is spontaneous too and lets a refresh run on, because showEvent() would not start
// another on the way back.
void ScreenSelectorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A closed picker grabs nothing more, not even a display still waiting for its picture.
    if (!event->spontaneous())
        m_model->stop();
}

} // namespace qv::ui
