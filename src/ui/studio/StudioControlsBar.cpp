/*
 * Turns clicks into calls on the StudioEditorViewModel, and the model's state back into icons,
 * text and enabled buttons. The click handlers change no button themselves: the model's change
 * signals lead to refresh(), which sets the whole bar anew from the model. Export goes through a
 * save dialog first, whose answer arrives later by signal. The model is held by reference, so it
 * has to stay alive while the bar uses it.
 */
#include "ui/studio/StudioControlsBar.h"

#include "ui/studio/StudioEditorViewModel.h"
#include "ui/studio/StudioText.h"
#include "ui/style/Symbol.h"
#include "ui/style/SystemColors.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace qv::ui {

StudioControlsBar::StudioControlsBar(StudioEditorViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_playPause(new QToolButton(this))
    , m_split(new QToolButton(this))
    , m_time(new QLabel(this))
    , m_export(new QPushButton(QStringLiteral("Export"), this))
{
    setObjectName(QStringLiteral("studioControlsBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    m_playPause->setObjectName(QStringLiteral("playPauseButton"));
    m_playPause->setAutoRaise(true);
    m_playPause->setIconSize(QSize(32, 32));
    connect(m_playPause, &QToolButton::clicked, this, [this] { m_model.togglePlayback(); });

    m_split->setObjectName(QStringLiteral("splitButton"));
    m_split->setAccessibleName(QStringLiteral("Split"));
    m_split->setText(QStringLiteral("Split"));
    m_split->setToolTip(QStringLiteral("Split video at current time"));
    m_split->setIcon(
        Symbol::pixmap(QStringLiteral("scissors"), 20, palette().color(QPalette::WindowText)));
    m_split->setIconSize(QSize(20, 20));
    m_split->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_split->setAutoRaise(true);
    QFont caption = m_split->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_split->setFont(caption);
    // The time the model holds at the click, not one of the bar's own.
    connect(m_split, &QToolButton::clicked, this,
        [this] { m_model.splitSegment(m_model.currentTime()); });

    m_time->setObjectName(QStringLiteral("timeLabel"));
    // A fixed-pitch font keeps the readout from changing width as its digits change during
    // playback.
    m_time->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette secondary = m_time->palette();
    secondary.setColor(QPalette::WindowText, SystemColors::gray(palette()));
    m_time->setPalette(secondary);

    m_export->setObjectName(QStringLiteral("exportButton"));
    m_export->setDefault(true);
    connect(m_export, &QPushButton::clicked, this, &StudioControlsBar::showSaveDialog);

    row->addWidget(m_playPause);
    row->addWidget(m_split);
    row->addWidget(m_time);
    row->addStretch(1);
    row->addWidget(m_export);

    // These signals match the five values refresh() reads: player, playing, current time, duration
    // and export state. A further value shown there needs its signal in this list, or the bar goes
    // stale. The braced list also requires them to share one signature.
    for (auto signal : { &StudioEditorViewModel::playerChanged,
             &StudioEditorViewModel::isPlayingChanged, &StudioEditorViewModel::currentTimeChanged,
             &StudioEditorViewModel::durationChanged, &StudioEditorViewModel::isExportingChanged })
        connect(&m_model, signal, this, &StudioControlsBar::refresh);
    refresh();
}

// Runs for each change of the current time too, so it should stay cheap and must not change the
// model: a change that emitted one of the connected signals would call it again.
void StudioControlsBar::refresh()
{
    const bool hasPlayer = static_cast<bool>(m_model.player());
    const bool playing = m_model.isPlaying();
    m_playPause->setIcon(Symbol::pixmap(
        playing ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill"), 32,
        palette().color(QPalette::WindowText)));
    m_playPause->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    m_playPause->setEnabled(hasPlayer);
    m_split->setEnabled(hasPlayer);
    // Only Export depends on isExporting(); playing and splitting stay available while an export
    // runs.
    m_export->setEnabled(hasPlayer && !m_model.isExporting());
    // A duration that is zero, negative or not a number fails this comparison and hides the
    // readout.
    m_time->setVisible(m_model.duration() > 0);
    m_time->setText(QString::fromStdString(studioText::formatTime(m_model.currentTime()) + " / "
        + studioText::formatTime(m_model.duration())));
}

void StudioControlsBar::showSaveDialog()
{
    // show() returns at once, so the dialog lives on the heap with the window as its parent, and
    // deletes itself when closed.
    auto* dialog = new QFileDialog(window());
    dialog->setObjectName(QStringLiteral("exportSaveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("QuickTime Movie (*.mov)"));
    // A name typed without an extension gets this one: "Clip" becomes "Clip.mov".
    dialog->setDefaultSuffix(QStringLiteral("mov"));
    dialog->selectFile(QStringLiteral("Exported Video.mov"));
    // Accepting an existing file asks first (the dialog's own confirmation); the export then
    // replaces it.
    QPointer<StudioEditorViewModel> model(&m_model);
    // The answer may come long after the click. The QPointer is null if the model has gone by
    // then, and `this` as context drops the connection with the bar.
    connect(dialog, &QFileDialog::fileSelected, this, [model](const QString& file) {
        if (model && !file.isEmpty())
            model->exportVideo(file.toStdString());
    });
    dialog->show();
}

} // namespace qv::ui
