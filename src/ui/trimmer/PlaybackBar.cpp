/*
 * Shows the playback state and turns button presses into edits or signals. Play and Export Merged
 * are only passed on as signals, so the owner must act on them and report the play state through
 * setIsPlaying(). Split, zoom and delete presses call the model directly. In the other direction,
 * signals from the model, the selection and the playback clock lead to the refresh methods and
 * showTime(), which read the current values afresh. The zoom edits also move the shared selection,
 * whose changed signal then updates which delete button is visible.
 */
#include "ui/trimmer/PlaybackBar.h"

#include "editing/VideoTrimmerViewModel.h"
#include "ui/style/Symbol.h"
#include "ui/trimmer/PlaybackClockReader.h"
#include "ui/trimmer/TrimmerFonts.h"
#include "ui/trimmer/TrimmerSelection.h"
#include "ui/trimmer/TrimmerTime.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {

namespace {

QPushButton* toolButton(
    const QString& text, const QString& symbol, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    // changeEvent() reads this name to draw the icon again in a new colour.
    button->setProperty("symbol", symbol);
    button->setIcon(Symbol::pixmap(symbol, 14, parent->palette().color(QPalette::ButtonText)));
    // Reached with Tab only, so a click does not take the keyboard focus from another widget.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

PlaybackBar::PlaybackBar(VideoTrimmerViewModel& model, TrimmerSelection& selection, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_selection(selection)
    , m_play(toolButton(
          QStringLiteral("Play"), QStringLiteral("play.fill"), QStringLiteral("playButton"), this))
    , m_time(new QLabel(this))
    , m_segments(new QLabel(this))
    , m_split(toolButton(
          QStringLiteral("Split"), QStringLiteral("scissors"), QStringLiteral("splitButton"), this))
    , m_exportMerged(toolButton(QStringLiteral("Export Merged"),
          QStringLiteral("square.and.arrow.up"), QStringLiteral("exportMergedButton"), this))
    , m_addZoom(toolButton(QStringLiteral("Add Zoom Segment"),
          QStringLiteral("plus.magnifyingglass"), QStringLiteral("addZoomSegmentButton"), this))
    , m_deleteSegment(toolButton(QStringLiteral("Delete Segment"), QStringLiteral("trash"),
          QStringLiteral("deleteSegmentButton"), this))
    , m_deleteKeyframe(toolButton(QStringLiteral("Delete Keyframe"), QStringLiteral("trash"),
          QStringLiteral("deleteKeyframeButton"), this))
{
    setObjectName(QStringLiteral("playbackBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    auto* playAndTime = new QHBoxLayout;
    playAndTime->setSpacing(8);
    playAndTime->addWidget(m_play);
    m_time->setObjectName(QStringLiteral("timeReadout"));
    m_time->setFont(trimmerFonts::monospaced(9.5, QFont::Medium));
    m_time->setForegroundRole(QPalette::PlaceholderText);
    playAndTime->addWidget(m_time);
    first->addLayout(playAndTime);
    first->addStretch(1);
    m_segments->setObjectName(QStringLiteral("segmentLabel"));
    m_segments->setFont(trimmerFonts::caption());
    m_segments->setForegroundRole(QPalette::PlaceholderText);
    first->addWidget(m_segments);
    layout->addLayout(first);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(8);
    m_split->setToolTip(QStringLiteral("Split video at current time"));
    tools->addWidget(m_split);
    tools->addWidget(divider(this));
    // setColor() without a group sets every group, so the disabled colours below must come after
    // these.
    QPalette prominent = m_exportMerged->palette();
    prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, Qt::white);
    // Off while an export runs: plainly greyed out.
    prominent.setColor(QPalette::Disabled, QPalette::Button, QColor(200, 200, 205));
    prominent.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 135));
    m_exportMerged->setPalette(prominent);
    // Replaces the icon from toolButton(), whose ink is the ordinary button text colour.
    m_exportMerged->setIcon(Symbol::pixmap(QStringLiteral("square.and.arrow.up"), 14, Qt::white));
    tools->addWidget(m_exportMerged);
    tools->addWidget(divider(this));
    tools->addWidget(m_addZoom);
    tools->addWidget(m_deleteSegment);
    tools->addWidget(m_deleteKeyframe);
    tools->addStretch(1);
    layout->addLayout(tools);

    connect(m_play, &QPushButton::clicked, this, &PlaybackBar::playToggled);
    connect(m_split, &QPushButton::clicked, this, [this] { m_model.addCutAtCurrentTime(); });
    connect(m_exportMerged, &QPushButton::clicked, this, &PlaybackBar::mergedExportRequested);
    connect(m_addZoom, &QPushButton::clicked, this, &PlaybackBar::addZoomSegment);
    connect(m_deleteSegment, &QPushButton::clicked, this, &PlaybackBar::deleteSelectedZoomSegment);
    connect(
        m_deleteKeyframe, &QPushButton::clicked, this, &PlaybackBar::deleteSelectedZoomKeyframe);
    connect(&selection, &TrimmerSelection::changed, this, &PlaybackBar::refreshTools);
    connect(&model, &VideoTrimmerViewModel::isExportingChanged, this, &PlaybackBar::refreshTools);
    connect(&model, &VideoTrimmerViewModel::segmentsChanged, this, &PlaybackBar::refreshSegments);
    // The reader calls showTime() while it is being made, so m_time and m_model must be ready by
    // now. The bar is its parent and deletes it.
    new PlaybackClockReader(
        model.playbackClock(), [this](double seconds) { showTime(seconds); }, this);
    // The length shows once the movie has loaded.
    connect(&model, &VideoTrimmerViewModel::isLoadingChanged, this,
        [this] { showTime(m_model.playbackClock().currentTime()); });
    setIsPlaying(false);
    refreshTools();
    refreshSegments();
}

void PlaybackBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    // The symbols take the ink of the window's light or dark look.
    for (auto* button : findChildren<QPushButton*>()) {
        const QString symbol = button->property("symbol").toString();
        // The export button keeps its white symbol, since its own palette sets it on the highlight
        // colour.
        if (!symbol.isEmpty() && button != m_exportMerged)
            button->setIcon(Symbol::pixmap(symbol, 14, palette().color(QPalette::ButtonText)));
    }
    // The loop gave the play button its stored play.fill symbol even during playback; this brings
    // back the right one. The button's text is the only record of the state, so setIsPlaying() and
    // this test must use the same word.
    setIsPlaying(m_play->text() == QLatin1String("Pause"));
}

void PlaybackBar::setIsPlaying(bool playing)
{
    const QString text = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    m_play->setText(text);
    m_play->setAccessibleName(text);
    m_play->setIcon(
        Symbol::pixmap(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), 14,
            palette().color(QPalette::ButtonText)));
}

QString PlaybackBar::timeText() const
{
    return m_time->text();
}

QString PlaybackBar::segmentText() const
{
    return m_segments->text();
}

void PlaybackBar::showTime(double seconds)
{
    // The length is read from the model on every call, so any call also brings a changed length up
    // to date.
    m_time->setText(trimmerTime::formatTime(seconds) + QStringLiteral(" / ")
        + trimmerTime::formatTime(trimmerTime::totalDuration(m_model)));
}

void PlaybackBar::refreshSegments()
{
    // A model without segments counts as one uncut piece: 0 gives "Segment 1/1", 3 gives "Segment
    // 1/3".
    const auto count = std::max<std::size_t>(1, m_model.segments().size());
    m_segments->setText(QStringLiteral("Segment 1/%1").arg(count));
}

void PlaybackBar::refreshTools()
{
    m_exportMerged->setEnabled(!m_model.isExporting());
    const bool segment = m_selection.selectedZoomSegmentId().has_value();
    m_deleteSegment->setVisible(segment);
    // A selected segment wins: with both a segment and a keyframe selected, only Delete Segment
    // shows.
    m_deleteKeyframe->setVisible(!segment && m_selection.selectedZoomKeyframeId().has_value());
}

void PlaybackBar::addZoomSegment()
{
    // A copy, not a reference, since the model's list is about to change. If no new identifier
    // turns up afterwards, the selection stays as it was.
    const auto before = m_model.zoomSegmentList();
    m_model.addZoomSegment(m_model.editorCurrentTime(), ZoomSegment::kDefaultDuration, 2.0);
    // The new segment is the one whose identifier was not there before.
    for (const ZoomSegment& segment : m_model.zoomSegmentList()) {
        const bool old = std::any_of(before.begin(), before.end(),
            [&](const ZoomSegment& earlier) { return earlier.id == segment.id; });
        if (!old) {
            m_selection.setSelectedZoomSegmentId(segment.id);
            return;
        }
    }
}

void PlaybackBar::deleteSelectedZoomSegment()
{
    const auto id = m_selection.selectedZoomSegmentId();
    if (!id)
        return;
    const auto& list = m_model.zoomSegmentList();
    const auto found = std::find_if(
        list.begin(), list.end(), [&](const ZoomSegment& segment) { return segment.id == *id; });
    // Taken before the deletion, which can invalidate the iterator; a number still tells where the
    // segment stood. An identifier missing from the list gives none, and the selection is then
    // left alone.
    const std::optional<std::size_t> index
        = found == list.end() ? std::nullopt : std::optional<std::size_t>(found - list.begin());
    m_model.deleteZoomSegment(*id);
    if (!index)
        return;
    const auto& after = m_model.zoomSegmentList();
    // What followed the deleted segment has moved into its position. From three segments, deleting
    // position 1 selects the former position 2; deleting position 2 leaves two, so the last one,
    // position 1, is selected; deleting the sole segment clears the selection.
    if (*index < after.size())
        m_selection.setSelectedZoomSegmentId(after[*index].id);
    else if (!after.empty())
        m_selection.setSelectedZoomSegmentId(after.back().id);
    else
        m_selection.setSelectedZoomSegmentId(std::nullopt);
}

void PlaybackBar::deleteSelectedZoomKeyframe()
{
    if (const auto id = m_selection.selectedZoomKeyframeId())
        m_model.deleteZoomKeyframe(*id);
    // Runs after the deletion too, so the selection does not keep the identifier of a deleted
    // keyframe.
    m_selection.setSelectedZoomKeyframeId(std::nullopt);
}

} // namespace qv::ui
