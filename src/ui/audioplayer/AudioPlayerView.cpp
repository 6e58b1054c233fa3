/*
 * Builds the player window's controls and binds them to one AudioPlayerManager, which holds the
 * playing state they show. Edits go from a bar or button to the manager, and its change signals
 * come back to update the bars, the readouts and the Play symbol, while updateControls() works out
 * from the manager what is enabled and visible. Showing the window loads the tracks and applies
 * the record's volumes; hiding it resets the manager. Saving copies the manager's volumes into the
 * record and writes that to the package. Export saves first, then asks for a target without
 * blocking the window.
 */
#include "ui/audioplayer/AudioPlayerView.h"

#include "model/Constants.h"
#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "platform/x11/Compositing.h"
#include "services/ErrorReporter.h"
#include "services/NotificationManager.h"
#include "ui/audioplayer/AudioPlayerButton.h"
#include "ui/audioplayer/AudioPlayerColors.h"
#include "ui/audioplayer/AudioPlayerManager.h"
#include "ui/audioplayer/PlayerSlider.h"
#include "ui/audioplayer/VisualEffectBlur.h"
#include "ui/audioplayer/VolumeSlider.h"
#include "ui/style/Symbol.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSaveFile>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <variant>

namespace qv::ui {

namespace {

// The row heights, gaps and margins add up to the fixed window height: 30 + 35 + 16 + 2 × 3 + 5 +
// 8 = 100. A change to one of them has to be made up for in another.
constexpr int kRowSpacing = 3;
constexpr int kTransportSpacing = 4;
constexpr int kVolumeRowsSpacing = 14;
constexpr int kVolumeRowSpacing = 2;
constexpr int kReadoutWidth = 40;
constexpr int kRowIconSize = 15;
constexpr int kSideMargin = 16;

// `text` as much of it as `label` shows whole, wrapped at words; cut with "…" where more would
// not fit.
QString fittedTo(const QLabel& label, const QString& text, int width)
{
    const QFontMetrics metrics(label.font());
    // The rectangle is 1 << 20 = 1,048,576 high, so that the wrapped lines are measured at their
    // full height and the label's own height decides. That height must therefore be set before the
    // first call; the width is passed in because the label may not have been laid out yet.
    const auto fits = [&](const QString& candidate) {
        // A word longer than the line sticks out of it: too wide.
        const QRect used
            = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, candidate);
        return used.width() <= width && used.height() <= label.height();
    };
    if (fits(text))
        return text;
    qsizetype shown = 0;
    // Searches for the longest prefix that still fits with its "…", in steps that halve. Each step
    // may be taken more than once, because halving rounds down: for 7 characters the steps are 7,
    // 3 and 1, and a prefix of 6 is reached as 3 + 3. If not even one character fits, only the "…"
    // is left.
    for (qsizetype step = text.size(); step > 0; step /= 2)
        while (shown + step < text.size() && fits(text.left(shown + step) + QChar(0x2026)))
            shown += step;
    return text.left(shown) + QChar(0x2026);
}

std::filesystem::path folderOf(const std::filesystem::path& package)
{
    // "/a/b.qma/" names the folder b.qma as well.
    return package.has_filename() ? package : package.parent_path();
}

QLabel* rowIcon(const QString& symbol, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(Symbol::pixmap(symbol, kRowIconSize, AudioPlayerColors::primary()));
    // Two wider than the pixmap, 17 by 15, which sets a little air beside the symbol.
    icon->setFixedSize(kRowIconSize + 2, kRowIconSize);
    return icon;
}

void setSecondaryText(QLabel* label)
{
    // The palette is copied, changed and set again, so that only the text colour differs from what
    // the label had.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AudioPlayerColors::secondary());
    label->setPalette(palette);
}

} // namespace

// The manager is a child of the window and is deleted with it. build() has to come first, since
// connectManager() uses the widgets it creates.
AudioPlayerView::AudioPlayerView(
    std::filesystem::path packageURL, AudioPackageInfo packageInfo, QWidget* parent)
    : QWidget(parent)
    , m_packageURL(std::move(packageURL))
    , m_packageInfo(std::move(packageInfo))
    , m_playerManager(new AudioPlayerManager(this))
{
    build();
    connectManager();
}

AudioPlayerView::~AudioPlayerView() = default;

QFileDialog* AudioPlayerView::exportDialog() const
{
    return m_exportDialog;
}

QString AudioPlayerView::percentageText(float volume)
{
    // The product is formed in 32 bits, as the volume is stored: 0.29 reads 29%, not 28%.
    const float product = volume * 100.0f;
    // Converting a float outside the range of int is undefined, so such a product is caught before
    // the cast. The largest int has no exact float and rounds up to 2147483648, one past the
    // range, hence ">=" rather than ">".
    if (!std::isfinite(product) || product >= float(std::numeric_limits<int>::max())
        || product <= float(std::numeric_limits<int>::min()))
        return QStringLiteral("--%");
    return QString::number(static_cast<int>(product)) + QLatin1Char('%');
}

// Compares the encoder's name exactly, with its case; a name that matches neither gets "m4a". The
// result is the save dialog's default suffix, so it carries no dot.
QString AudioPlayerView::exportSuffix(const std::string& encoder)
{
    if (encoder == "flac")
        return QStringLiteral("flac");
    if (encoder == "opus")
        return QStringLiteral("opus");
    return QStringLiteral("m4a"); // AAC and ALAC
}

QString AudioPlayerView::proposedExportName(const std::filesystem::path& packageURL)
{
    // "/a/b.qma/" and "/a/b.qma" both give "b". Only the last extension goes: "talk.v2.qma" gives
    // "talk.v2".
    return QString::fromStdString(folderOf(packageURL).stem().string());
}

// Creates the widgets and their layout only; the values, the enabled state and the choice between
// position bar and error label come from connectManager() and updateControls().
void AudioPlayerView::build()
{
    setWindowTitle(QString::fromStdString(folderOf(m_packageURL).filename().string()));
    setObjectName(QStringLiteral("audioPlayerWindow"));
    setFixedSize(kWidth, kHeight);
    // An X11 window with see-through pixels needs a compositing manager to blend them with what
    // lies behind, so without one the window stays opaque. The attribute belongs here, before the
    // window is first shown.
    if (platform::hasCompositingManager())
        setAttribute(Qt::WA_TranslucentBackground);

    // The backdrop fills the window and holds the rows.
    m_background = new VisualEffectBlur(this);
    m_background->setObjectName(QStringLiteral("backdrop"));
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(m_background);

    // This layout sits on the backdrop, so the controls, though created with the window as parent,
    // become the backdrop's children when they or their row's layout are added. That puts them in
    // front of it and makes their coordinates relative to it.
    auto* content = new QVBoxLayout(m_background);
    content->setSpacing(kRowSpacing);
    // The three rows (30, 35 and 16 points, 3 apart) fill the 100 points with these margins.
    content->setContentsMargins(kSideMargin, 5, kSideMargin, 8);

    // Row 1: the position, or why the package cannot be played.
    m_positionSlider = new PlayerSlider(this);
    content->addWidget(m_positionSlider);
    m_loadErrorLabel = new QLabel(this);
    m_loadErrorLabel->setObjectName(QStringLiteral("loadErrorLabel"));
    // Plain text keeps a "<" in a path or message from being read as markup.
    m_loadErrorLabel->setTextFormat(Qt::PlainText);
    m_loadErrorLabel->setWordWrap(true);
    m_loadErrorLabel->setAlignment(Qt::AlignCenter);
    // As high as the position bar it takes turns with, so the rows below stay where they are when
    // one replaces the other. fittedTo() reads this height to decide how much of the message fits.
    m_loadErrorLabel->setFixedHeight(PlayerSlider::kHeight);
    QFont small = m_loadErrorLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_loadErrorLabel->setFont(small);
    QPalette primary = m_loadErrorLabel->palette();
    primary.setColor(QPalette::WindowText, AudioPlayerColors::primary());
    m_loadErrorLabel->setPalette(primary);
    m_loadErrorLabel->hide();
    content->addWidget(m_loadErrorLabel);

    // Row 2: Stop, Play / Pause and Save in the middle, Export at the right end, balanced by
    // an empty block of Export's width at the left.
    auto* transport = new QHBoxLayout;
    transport->setSpacing(kTransportSpacing);
    transport->addSpacing(30);
    transport->addStretch(1);
    m_stopButton = new AudioPlayerButton(
        QStringLiteral("stop.fill"), 20, AudioPlayerColors::primary(), QSize(30, 30), this);
    m_playButton = new AudioPlayerButton(
        QStringLiteral("play.fill"), 30, AudioPlayerColors::primary(), QSize(35, 35), this);
    m_saveButton = new AudioPlayerButton(QStringLiteral("square.and.arrow.down"), 18,
        AudioPlayerColors::primary(), QSize(30, 30), this);
    m_exportButton = new AudioPlayerButton(QStringLiteral("square.and.arrow.up"), 18,
        AudioPlayerColors::secondary(), QSize(30, 30), this);
    m_exportButton->setSymbolOffset(QPoint(0, -2));
    // Names, accessible names and tooltips are kept in one table. Only the tooltips go through
    // tr(). Play's accessible name is just the initial one: it changes with the playing state,
    // while its tooltip names both actions.
    const struct {
        AudioPlayerButton* button;
        const char* name;
        const char* label;
        const char* help;
    } buttons[] = {
        { m_stopButton, "stopButton", "Stop", "Stop" },
        { m_playButton, "playPauseButton", "Play", "Play / Pause" },
        { m_saveButton, "saveButton", "Save Changes", "Save Changes" },
        { m_exportButton, "exportButton", "Export", "Export" },
    };
    for (const auto& b : buttons) {
        b.button->setObjectName(QLatin1String(b.name));
        b.button->setAccessibleName(QLatin1String(b.label));
        b.button->setToolTip(tr(b.help));
    }
    transport->addWidget(m_stopButton);
    transport->addSpacing(2); // Play / Pause's leading padding
    transport->addWidget(m_playButton);
    transport->addWidget(m_saveButton);
    transport->addStretch(1);
    transport->addWidget(m_exportButton);
    content->addLayout(transport);

    // Row 3: a volume of 0 … 400 % for each track.
    auto* volumes = new QHBoxLayout;
    volumes->setSpacing(kVolumeRowsSpacing);
    // Builds one track's row and stores the new label and slider in the members passed by
    // reference. `name` is the stem of the object names: "systemVolume" gives "systemVolumeIcon",
    // "systemVolumeLabel" and "systemVolumeSlider".
    const auto volumeRow = [&](const QString& symbol, QLabel*& label, VolumeSlider*& slider,
                               const char* name, const char* accessible) {
        auto* row = new QHBoxLayout;
        row->setSpacing(kVolumeRowSpacing);
        QLabel* icon = rowIcon(symbol, this);
        icon->setObjectName(QLatin1String(name) + QStringLiteral("Icon"));
        row->addWidget(icon);
        label = new QLabel(this);
        label->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
        label->setAlignment(Qt::AlignCenter);
        // A fixed width keeps the slider from shifting as the readout grows from "0%" to "400%".
        label->setFixedWidth(kReadoutWidth);
        setSecondaryText(label);
        row->addWidget(label);
        slider = new VolumeSlider(kMaxVolume, this);
        slider->setObjectName(QLatin1String(name) + QStringLiteral("Slider"));
        slider->setAccessibleName(QLatin1String(accessible));
        row->addWidget(slider, 1);
        // Equal stretch gives both tracks the same width: (400 - 2 × 16 - 14) / 2 = 177 each. The
        // icon's 17, the readout's 40 and two gaps of 2 leave 116 for the slider.
        volumes->addLayout(row, 1);
    };
    volumeRow(QStringLiteral("speaker.wave.2.fill"), m_systemVolumeLabel, m_systemVolumeSlider,
        "systemVolume", "System Audio Volume");
    volumeRow(QStringLiteral("mic.fill"), m_microphoneVolumeLabel, m_microphoneVolumeSlider,
        "microphoneVolume", "Microphone Volume");
    content->addLayout(volumes);
}

// Wires both directions between the controls and the manager, then brings the controls to its
// present state. Called once, from the constructor; a second call would double the connections and
// toggle playback twice for a click.
void AudioPlayerView::connectManager()
{
    AudioPlayerManager& manager = *m_playerManager;
    // These two slots only store and repaint and emit nothing, so an update from the manager does
    // not come back to it as an edit.
    connect(&manager, &AudioPlayerManager::progressChanged, m_positionSlider,
        &PlayerSlider::setPercentage);
    connect(&manager, &AudioPlayerManager::audioLengthChanged, m_positionSlider,
        &PlayerSlider::setAudioLength);
    // At the end of a drag the bar emits percentageEdited before editingChanged(false). The
    // manager thus has the new progress by the time positionEditingChanged() seeks to it.
    connect(m_positionSlider, &PlayerSlider::percentageEdited, &manager,
        &AudioPlayerManager::setProgress);
    connect(m_positionSlider, &PlayerSlider::editingChanged, this,
        &AudioPlayerView::positionEditingChanged);

    connect(m_stopButton, &QAbstractButton::clicked, &manager, &AudioPlayerManager::stop);
    connect(m_playButton, &QAbstractButton::clicked, this, [this] {
        if (m_playerManager->isPlaying())
            m_playerManager->pause();
        else
            m_playerManager->play();
    });
    // The symbol follows the manager's signal and not the click, so a pause caused by dragging the
    // position bar shows here too.
    connect(&manager, &AudioPlayerManager::isPlayingChanged, this, [this](bool playing) {
        m_playButton->setSymbol(
            playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
        m_playButton->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    });
    connect(m_saveButton, &QAbstractButton::clicked, this, &AudioPlayerView::savePackageInfo);
    // The volumes are saved before the dialog opens. savePackageInfo() reports its own failure and
    // returns normally, so a failed save does not keep the dialog from opening.
    connect(m_exportButton, &QAbstractButton::clicked, this, [this] {
        savePackageInfo();
        exportAudio();
    });

    const auto bindVolume = [](VolumeSlider* slider, QLabel* label, float volume) {
        slider->setPercentage(volume);
        label->setText(percentageText(volume));
    };
    // The signals below report only later changes, so the present volumes are shown by hand once.
    bindVolume(m_systemVolumeSlider, m_systemVolumeLabel, manager.sysVol());
    bindVolume(m_microphoneVolumeSlider, m_microphoneVolumeLabel, manager.micVol());
    connect(&manager, &AudioPlayerManager::sysVolChanged, this,
        [this, bindVolume](float v) { bindVolume(m_systemVolumeSlider, m_systemVolumeLabel, v); });
    connect(&manager, &AudioPlayerManager::micVolChanged, this, [this, bindVolume](float v) {
        bindVolume(m_microphoneVolumeSlider, m_microphoneVolumeLabel, v);
    });
    connect(m_systemVolumeSlider, &VolumeSlider::percentageEdited, &manager,
        &AudioPlayerManager::setSysVol);
    connect(m_microphoneVolumeSlider, &VolumeSlider::percentageEdited, &manager,
        &AudioPlayerManager::setMicVol);

    connect(
        &manager, &AudioPlayerManager::exportingChanged, this, &AudioPlayerView::updateControls);
    connect(
        &manager, &AudioPlayerManager::hasTracksChanged, this, &AudioPlayerView::updateControls);
    connect(
        &manager, &AudioPlayerManager::loadErrorChanged, this, &AudioPlayerView::updateControls);
    // Sets the initial state, which no signal has announced.
    updateControls();
}

// Works out the whole state anew from the manager at each call, so the three signals that lead
// here may arrive in any order. A position or volume bar disabled in the middle of a drag drops
// it, through BarSlider::changeEvent().
void AudioPlayerView::updateControls()
{
    const bool idle = !m_playerManager->exporting();
    // Playing, seeking and the export need both tracks; the volumes are the record's.
    const bool playable = idle && m_playerManager->hasTracks();
    for (QWidget* control : std::initializer_list<QWidget*> {
             m_positionSlider, m_stopButton, m_playButton, m_exportButton })
        control->setEnabled(playable);
    for (QWidget* control : std::initializer_list<QWidget*> {
             m_saveButton, m_systemVolumeSlider, m_microphoneVolumeSlider })
        control->setEnabled(idle);
    m_exportButton->setBusy(!idle);
    const auto& error = m_playerManager->loadError();
    const QString why
        = error ? QStringLiteral("Cannot play: ") + QString::fromStdString(*error) : QString();
    // Two lines at most in the position's row; all of it in the tooltip and on the console.
    m_loadErrorLabel->setText(fittedTo(*m_loadErrorLabel, why, kWidth - 2 * kSideMargin));
    // The tooltip is needed only where the label had to cut the message. With no error both texts
    // are empty and the tooltip is cleared.
    m_loadErrorLabel->setToolTip(m_loadErrorLabel->text() == why ? QString() : why);
    // Opposite conditions, so exactly one of the two takes up the first row.
    m_loadErrorLabel->setVisible(error.has_value());
    m_positionSlider->setVisible(!error);
}

void AudioPlayerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) // not a window manager's restore of a minimised window
        appear();
}

// The test has to match the one in showEvent(). A minimised window keeps its tracks loaded; if it
// were reset here, restoring it would bring back a player with nothing loaded, as a spontaneous
// show does not call appear().
void AudioPlayerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        disappear();
}

// Runs at each showing that the program asks for, not just the first. The record's volumes are
// applied again each time, so a volume changed but not saved before the window was hidden is lost.
void AudioPlayerView::appear()
{
    m_playerManager->loadAudioFiles(
        m_packageInfo.format, m_packageURL, m_packageInfo.encoder, m_packageInfo.exportMP3);
    m_playerManager->setSysVol(m_packageInfo.sysVol);
    m_playerManager->setMicVol(m_packageInfo.micVol);
}

void AudioPlayerView::disappear()
{
    m_playerManager->reset();
}

// `editing` is true for the press and again for each move of the drag, so playback is paused only
// if it still runs. The release seeks to a time in seconds: progress 0.25 of a 120-second track
// gives 30. Nothing here starts playback again.
void AudioPlayerView::positionEditingChanged(bool editing)
{
    if (editing) {
        if (m_playerManager->isPlaying())
            m_playerManager->pause();
        return;
    }
    m_playerManager->seek(m_playerManager->progress() * m_playerManager->getPlayerDuration());
}

void AudioPlayerView::savePackageInfo()
{
    bool changed = false;
    if (m_packageInfo.sysVol != m_playerManager->sysVol()) {
        m_packageInfo.sysVol = m_playerManager->sysVol();
        changed = true;
    }
    if (m_packageInfo.micVol != m_playerManager->micVol()) {
        m_packageInfo.micVol = m_playerManager->micVol();
        changed = true;
    }
    // With both volumes as they were the file is left untouched, which matters because Export
    // comes through here as well.
    if (!changed)
        return;
    // Written whole beside the old file and renamed over it: a failure leaves the old one.
    const auto path = m_packageURL / std::string(Constants::audioPackageInfoFile);
    // Errors end here and are shown, since this runs in a click's slot and an exception must not
    // pass through Qt's event loop.
    try {
        // The text is made before the file is opened, so a record that cannot be encoded never
        // gets as far as the disk.
        const std::string text = m_packageInfo.encode();
        QSaveFile file(QString::fromStdString(path.string()));
        // The flush is checked here: a commit does not notice a write that failed in it.
        if (!file.open(QIODevice::WriteOnly)
            || file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.flush()
            || !file.commit())
            throw std::runtime_error(
                "Cannot write \"" + path.string() + "\": " + file.errorString().toStdString());
    } catch (const std::exception& error) {
        platform::consoleLine(std::string("Error saving package info: ") + error.what());
        ErrorReporter::showAlert(
            "Save Failed", std::string("Failed to save the volumes\n\n") + error.what());
    }
}

// Opens the save dialog and returns at once; the export starts later, when fileSelected arrives.
// The dialog deletes itself on closing, and m_exportDialog, a QPointer, then becomes null on its
// own.
void AudioPlayerView::exportAudio()
{
    auto* dialog = new QFileDialog(this, tr("Export Audio"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("exportAudioDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(tr("Audio (*.m4a *.mp4 *.mov *.flac *.opus *.ogg *.oga)"));
    // Starts in the folder that holds the package, not inside it: "/a/b.qma/" opens "/a".
    dialog->setDirectory(QString::fromStdString(folderOf(m_packageURL).parent_path().string()));
    // Added only to a name without an extension: "b" becomes "b.m4a" for an AAC package, while
    // "b.mov" stays as typed.
    dialog->setDefaultSuffix(exportSuffix(m_packageInfo.encoder));
    dialog->selectFile(proposedExportName(m_packageURL));
    dialog->setWindowModality(Qt::NonModal);
    // With the window as the context object the connection ends when the window does, so `this` is
    // valid whenever the lambda runs.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        if (file.isEmpty())
            return;
        m_playerManager->exportTo(file.toStdString(), [](ExportResult result) {
            // Reported in a later turn of the event loop, on values alone: the window may be
            // gone by then.
            platform::runOnMain([result = std::move(result)] {
                // The result holds either the written path or an ExportError. A new alternative
                // would need its own branch, as the std::get below throws for anything but an
                // error.
                if (const auto* url = std::get_if<std::filesystem::path>(&result)) {
                    ErrorReporter::info("Audio exported to: " + url->string());
                    NotificationManager::shared().sendNotification(
                        "Export Complete", "Audio exported to " + url->filename().string());
                    return;
                }
                const auto& error = std::get<ExportError>(result);
                ErrorReporter::reportAndAlert(
                    std::runtime_error(error.message), "Failed to export audio", "Export Failed");
            });
        });
    });
    m_exportDialog = dialog;
    dialog->show();
}

} // namespace qv::ui
