// The trimmer window's layout, keys, alerts, exports and closing.

#include "ui/trimmer/VideoTrimmerView.h"

#include "editing/EditorScheduler.h"
#include "editing/TrimmerWindow.h"
#include "editing/VideoTrimmerViewModel.h"
#include "export/VideoTrimmerExports.h"
#include "platform/core/Console.h"
#include "platform/playback/Player.h"
#include "services/FileReveal.h"
#include "services/PerformanceProfiler.h"
#include "ui/style/AlertReasonWidth.h"
#include "ui/style/AlertTitleWidth.h"
#include "ui/style/ScreenPlacement.h"
#include "ui/timeline/CameraPiPOverlay.h"
#include "ui/trimmer/BackgroundSection.h"
#include "ui/trimmer/CameraFileDiscovery.h"
#include "ui/trimmer/CameraPlaybackSync.h"
#include "ui/trimmer/CameraSection.h"
#include "ui/trimmer/CursorSection.h"
#include "ui/trimmer/EditedExportOptions.h"
#include "ui/trimmer/ExportProgressView.h"
#include "ui/trimmer/ExportSection.h"
#include "ui/trimmer/LoadingView.h"
#include "ui/trimmer/OutputFrameControls.h"
#include "ui/trimmer/PlaybackBar.h"
#include "ui/trimmer/TrimmerCard.h"
#include "ui/trimmer/TrimmerHeaderBar.h"
#include "ui/trimmer/TrimmerLowerPane.h"
#include "ui/trimmer/TrimmerPalette.h"
#include "ui/trimmer/TrimmerPreview.h"
#include "ui/trimmer/TrimmerSelection.h"
#include "ui/trimmer/TrimmerSettingsStore.h"
#include "ui/trimmer/TrimmerSlots.h"
#include "ui/trimmer/TrimmerTime.h"
#include "ui/trimmer/TrimmerZoomPreview.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {

// What the model may do to its window: close it, the same way the window's own controls do.
class VideoTrimmerView::ModelWindow final : public TrimmerWindow {
public:
    explicit ModelWindow(VideoTrimmerView& view)
        : m_view(view)
    {
    }
    void close() override { m_view.closeWindow(); }

private:
    // A plain reference is enough: the view owns this object through m_modelWindow, and tearDown
    // takes it off the model before the view goes.
    VideoTrimmerView& m_view;
};

namespace {

// What "Close Video Trimmer?" says closing loses: the running export; changes no export has
// taken; nothing, once an export that ended behind the question took them all.
constexpr const char* kCloseQuestionTexts[] = { "The export in progress will be cancelled.",
    "Changes that have not been exported will be lost.",
    "The export has ended; nothing will be lost." };

// Takes the string as UTF-8, since that is how QString::fromStdString reads its bytes.
QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// An export's completion arrives on the main thread inside the export's own call stack; the
// window takes the outcome one turn later, and only while it still exists.
template <class Result, class Handle> auto later(VideoTrimmerView* view, Handle handle)
{
    // The pointer is made when the export starts, so the completion can tell whether the window
    // still exists however long the export ran.
    QPointer<VideoTrimmerView> guard(view);
    return [guard, handle = std::move(handle)](Result result) mutable {
        // Posting with a zero delay lets the export's own calls return before an alert opens or
        // the baseline moves. The result is captured by value because the export's copy may be
        // gone by then, and the view as context drops the call if the window is destroyed in
        // between.
        QTimer::singleShot(0, guard.data(), [guard, handle, result]() mutable {
            if (guard)
                handle(result);
        });
    };
}

} // namespace

// Members are built in the order the header declares them, and that order matters: the model reads
// m_scheduler, because the parameter has been moved from by then, and the camera sync needs both
// the model's player view and the camera player. Nothing is loaded here; that waits for
// windowOpened.
VideoTrimmerView::VideoTrimmerView(
    std::filesystem::path videoURL, std::shared_ptr<EditorScheduler> scheduler, QWidget* parent)
    : QWidget(parent)
    , m_videoURL(std::move(videoURL))
    , m_scheduler(scheduler ? std::move(scheduler) : EditorScheduler::mainQueue())
    , m_model(std::make_unique<VideoTrimmerViewModel>(m_scheduler))
    , m_modelWindow(std::make_unique<ModelWindow>(*this))
    , m_cameraPlayer(std::make_shared<platform::Player>())
    , m_settings(new TrimmerSettingsStore(this))
    , m_selection(new TrimmerSelection(this))
    , m_pip(new CameraPiPOverlay(m_cameraPlayer, this))
    , m_pipCache(new PipScaleCache(this))
    , m_cameraDiscovery(new CameraFileDiscovery(m_videoURL, m_scheduler, this))
    , m_cameraSync(new CameraPlaybackSync(m_model->playerView(), m_cameraPlayer, this))
{
    setObjectName(QStringLiteral("videoTrimmerWindow"));
    setWindowTitle(QString::fromLatin1(kTitlePrefix) + text(m_videoURL.filename().string()));
    // Closing only hides the window. Code still running after closeEvent, and listeners of
    // closed(), therefore find a live object, and whoever holds the window has to destroy it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_cameraPlayer->setVolume(0);
    VideoTrimmerExports::install(*m_model);
    m_model->setExportSuccessHandler([this](const std::filesystem::path& url) {
        // Stored before the alert is built, because showExportSuccessful reads m_exportedURL to
        // name the file and to decide whether to offer the reveal button.
        m_exportedURL = url;
        showExportSuccessful();
    });
    setPalette(trimmerPalette::light());
    setAutoFillBackground(true);
    buildLayout();
    installShortcuts();

    connect(m_settings, &TrimmerSettingsStore::changed, this, &VideoTrimmerView::settingsChanged);
    // A changed selection, changed segments and changed keyframes all lead to the same refresh. It
    // compares what should be edited with what the open editor edits, so extra calls cost little
    // and do no harm.
    connect(m_selection, &TrimmerSelection::changed, this, &VideoTrimmerView::refreshZoomEditorRow);
    connect(m_model.get(), &VideoTrimmerViewModel::zoomSegmentsChanged, this,
        &VideoTrimmerView::refreshZoomEditorRow);
    connect(m_model.get(), &VideoTrimmerViewModel::zoomKeyframesChanged, this,
        &VideoTrimmerView::refreshZoomEditorRow);
    connect(
        m_cameraDiscovery, &CameraFileDiscovery::checked, this, &VideoTrimmerView::cameraChecked);
    // A dragged overlay stores its new centre in the settings, so the centre counts like any other
    // setting from then on.
    connect(m_pip, &CameraPiPOverlay::centerChanged, this, [this](platform::Point center) {
        m_settings->change([center](TrimmerSettings& s) { s.pipCenterNormalized = center; });
    });
    connect(m_cameraSync, &CameraPlaybackSync::ticked, this,
        [this](double seconds) { setOverlayScale(pipScale(seconds)); });
    // What the load brings (the metadata's zoom segments and keyframes) is where the window
    // starts from, not an edit: the clean state is taken once all of it is in.
    connect(m_model.get(), &VideoTrimmerViewModel::metadataLoaded, this, [this] {
        // Only the first load that is still awaited sets the clean state. Later signals, and one
        // that arrives after an export has started, leave the baseline alone.
        if (!m_awaitingMetadata)
            return;
        m_awaitingMetadata = false;
        takeBaseline();
    });
    connect(&m_model->playerView(), &platform::PlayerView::playerChanged, this,
        &VideoTrimmerView::hookEndOfPlayback);
    // The signal reports only changes, so a player that is already there has to be hooked by hand.
    hookEndOfPlayback();
    // A first baseline from the untouched model, so that a close before the metadata arrives
    // compares against real values and not a default-constructed record.
    takeBaseline();
}

VideoTrimmerView::~VideoTrimmerView()
{
    // Does nothing if a close has already torn the window down. It has to run while the children
    // exist, since it uses the preview, the camera discovery and the camera sync.
    tearDown();
    // The children read the model and the camera player: they go before those members do.
    const auto children = findChildren<QObject*>(Qt::FindDirectChildrenOnly);
    // The list is a copy, so a child that removes itself from the window while being deleted does
    // not disturb the loop. Grandchildren go with their parents.
    for (QObject* child : children)
        delete child;
}

void VideoTrimmerView::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);

    m_header = new TrimmerHeaderBar(text(m_videoURL.filename().string()), this);
    root->addWidget(m_header);
    connect(
        m_header, &TrimmerHeaderBar::darkModeToggled, this, &VideoTrimmerView::setForceDarkMode);
    connect(m_header, &TrimmerHeaderBar::closeRequested, this, &VideoTrimmerView::closeWindow);

    auto* previewArea = new QWidget(this);
    previewArea->setObjectName(QStringLiteral("previewArea"));
    previewArea->setMinimumHeight(200);
    // Preview, loading view and export progress share one grid cell and so lie on top of each
    // other; the lambdas at the end of this method choose which of them are visible.
    auto* stack = new QGridLayout(previewArea);
    stack->setContentsMargins(0, 0, 0, 0);
    m_preview = new TrimmerPreview(
        *m_model, m_settings->value(), *m_selection, m_cameraPlayer, *m_pip, previewArea);
    m_loadingView = new LoadingView(previewArea);
    m_exportProgress = new ExportProgressView(*m_model, previewArea);
    stack->addWidget(m_preview, 0, 0);
    stack->addWidget(m_loadingView, 0, 0);
    stack->addWidget(m_exportProgress, 0, 0, Qt::AlignCenter);
    // The only stretch in the root column, so the preview area takes the height the other rows
    // leave over.
    root->addWidget(previewArea, 1);

    auto* aspectAndTimeline = new QVBoxLayout;
    aspectAndTimeline->setSpacing(8);
    aspectAndTimeline->addWidget(new OutputFrameControls(*m_settings, this));
    m_timeline = trimmerSlots::makeTimeline(
        *m_model, *m_selection, [this] { setIsPlaying(false); }, this);
    aspectAndTimeline->addWidget(m_timeline);
    root->addLayout(aspectAndTimeline);

    auto* playbackCard = new TrimmerCard(10, QPalette::Base, 0.55, this);
    playbackCard->setObjectName(QStringLiteral("playbackCard"));
    playbackCard->setStrokeOpacity(0.08);
    auto* playbackLayout = new QVBoxLayout(playbackCard);
    playbackLayout->setContentsMargins(10, 10, 10, 10);
    m_playbackBar = new PlaybackBar(*m_model, *m_selection, playbackCard);
    playbackLayout->addWidget(m_playbackBar);
    root->addWidget(playbackCard);
    connect(m_playbackBar, &PlaybackBar::playToggled, this, &VideoTrimmerView::togglePlayback);
    connect(m_playbackBar, &PlaybackBar::mergedExportRequested, this,
        &VideoTrimmerView::exportMergedVideo);

    // Under the playback card, what does not fit the window's height scrolls.
    m_lowerPane = new TrimmerLowerPane(this);
    root->addWidget(m_lowerPane);
    QWidget* lower = m_lowerPane->widget();

    m_zoomEditorRow = new QWidget(lower);
    m_zoomEditorRow->setObjectName(QStringLiteral("zoomEditorRow"));
    auto* editorLayout = new QHBoxLayout(m_zoomEditorRow);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    m_zoomEditorRow->hide();
    m_lowerPane->column().addWidget(m_zoomEditorRow);

    auto* inspector = new TrimmerCard(10, QPalette::Base, 0.35, lower);
    inspector->setObjectName(QStringLiteral("inspector"));
    auto* row = new QHBoxLayout(inspector);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    // Sections arrive without a parent. The frame takes them over, and with them their deletion,
    // while the stretch below a section keeps it at the top of its card.
    auto card = [&](QWidget* section) {
        auto* frame = new TrimmerCard(8, QPalette::Base, 0.5, inspector);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(section);
        layout->addStretch(1);
        section->setParent(frame);
        row->addWidget(frame, 0, Qt::AlignTop);
    };
    card(new BackgroundSection(*m_model, *m_settings));
    card(new CursorSection(*m_model));
    m_cameraSection = new CameraSection(*m_settings);
    card(m_cameraSection);
    // Pushes the export section to the right edge, away from the three cards.
    row->addStretch(1);
    auto* exportSection = new ExportSection(*m_model, inspector);
    row->addWidget(exportSection, 0, Qt::AlignTop | Qt::AlignRight);
    m_lowerPane->column().addWidget(inspector);
    m_lowerPane->column().addStretch(1);
    connect(
        exportSection, &ExportSection::exportRequested, this, &VideoTrimmerView::exportEditedVideo);
    connect(exportSection, &ExportSection::revealRequested, this,
        &VideoTrimmerView::revealInFileManager);
    connect(exportSection, &ExportSection::closeRequested, this, &VideoTrimmerView::closeWindow);

    auto loading = [this] {
        const bool isLoading = m_model->isLoading();
        m_loadingView->setVisible(isLoading);
        m_preview->setVisible(!isLoading);
        m_timeline->setVisible(!isLoading);
    };
    connect(m_model.get(), &VideoTrimmerViewModel::isLoadingChanged, this, loading);
    // Run once by hand, since the signal comes only with a change and the three widgets need their
    // first visibility now.
    loading();
    auto exporting = [this] {
        m_exportProgress->setVisible(m_model->isExporting());
        // The progress view shares its cell with the preview, so it is brought to the front again
        // at each change.
        m_exportProgress->raise();
        m_preview->setCovered(m_model->isExporting());
        // When the export ends, the baseline may not have moved yet, because the outcome is
        // handled a turn later. An open close question can then briefly speak of lost changes,
        // until the outcome's alert refreshes it again.
        refreshCloseQuestion();
    };
    connect(m_model.get(), &VideoTrimmerViewModel::isExportingChanged, this, exporting);
    exporting();
}

void VideoTrimmerView::windowOpened()
{
    ScreenPlacement::setMinimumSizeWithin(*this, QSize(1000, 720));
    // Set before the load starts, so the model has its window from the first step of loading on.
    m_model->setWindow(m_modelWindow.get());
    loadVideo();
    ensureCameraLoaded();
    loadZoomEvents();
    if (m_settings->value().includeCameraInExport)
        startOverlayTimer();
}

void VideoTrimmerView::installShortcuts()
{
    auto shortcut = [this](const QKeySequence& keys, auto action) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::Key_Space), [this] { togglePlayback(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { m_model->addCutAtCurrentTime(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { closeWindow(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { closeWindow(); });
}

void VideoTrimmerView::setForceDarkMode(bool dark)
{
    m_forceDarkMode = dark;
    // The header's own toggle ends up here too; handing the state back keeps the header right when
    // another caller changes the mode.
    m_header->setDarkMode(dark);
    setPalette(dark ? trimmerPalette::dark() : trimmerPalette::light());
}

// Records the state and passes it to the preview and the playback bar. It calls neither play nor
// pause on the model's player, so callers do that themselves where it is needed.
void VideoTrimmerView::setIsPlaying(bool playing)
{
    m_isPlaying = playing;
    m_preview->setIsPlaying(playing);
    m_playbackBar->setIsPlaying(playing);
}

// Goes by m_isPlaying and does not ask the player. That is why hookEndOfPlayback must reset the
// flag at the end of the movie: otherwise the next toggle would pause a player that has already
// stopped.
void VideoTrimmerView::togglePlayback()
{
    const auto& player = m_model->playerView().player();
    if (!player)
        return;
    if (m_isPlaying) {
        player->pause();
        setIsPlaying(false);
    } else {
        player->play();
        setIsPlaying(true);
    }
}

// Keeps two connections: one follows the player's current item, the other follows that item's end.
// When the player changes, both are made anew; when only the item changes, just the second is.
void VideoTrimmerView::hookEndOfPlayback()
{
    // Old connections go first, also when there is no new player, so an end reported by a former
    // player or item cannot reset the play state. Disconnecting an empty connection does nothing.
    disconnect(m_itemConnection);
    disconnect(m_endOfPlayback);
    const auto& player = m_model->playerView().player();
    if (!player)
        return;
    // The lambda is stored in a connection of the player itself. A shared pointer in it would make
    // the player keep itself alive, so it holds a weak one.
    auto hookItem = [this, weak = std::weak_ptr<platform::Player>(player)] {
        disconnect(m_endOfPlayback);
        const auto player = weak.lock();
        const auto item = player ? player->currentItem() : nullptr;
        if (item)
            m_endOfPlayback = connect(item.get(), &platform::PlayerItem::didPlayToEndTime, this,
                [this] { setIsPlaying(false); });
    };
    m_itemConnection = connect(player.get(), &platform::Player::currentItemChanged, this, hookItem);
    // Covers the item that is already loaded; currentItemChanged speaks only of later ones.
    hookItem();
}

// Works out which zoom item should be edited and makes the row match. A selected segment wins over
// a selected keyframe, and an id the model no longer holds counts as no selection, so deleting the
// item elsewhere also closes its editor.
void VideoTrimmerView::refreshZoomEditorRow()
{
    std::optional<std::pair<bool, Uuid>> target;
    const ZoomSegment* segment = nullptr;
    const ZoomKeyframe* keyframe = nullptr;
    if (const auto& id = m_selection->selectedZoomSegmentId()) {
        for (const auto& s : m_model->zoomSegmentList())
            if (s.id == *id) {
                segment = &s;
                break;
            }
    }
    if (!segment) {
        if (const auto& id = m_selection->selectedZoomKeyframeId()) {
            for (const auto& k : m_model->zoomKeyframes())
                if (k.id == *id) {
                    keyframe = &k;
                    break;
                }
        }
    }
    if (segment)
        target = std::make_pair(true, segment->id);
    else if (keyframe)
        target = std::make_pair(false, keyframe->id);
    const double duration = trimmerTime::totalDuration(*m_model);
    // Two empty targets are equal as well, so with nothing selected and no editor open this
    // returns without touching anything. The flag in the pair keeps a segment and a keyframe apart
    // even if their ids were equal.
    if (target == m_zoomEditorTarget) {
        // The same item, perhaps changed elsewhere: the open editor's copy follows it.
        if (segment)
            trimmerSlots::segmentChanged(m_zoomEditor, *segment, duration);
        else if (keyframe)
            trimmerSlots::keyframeChanged(m_zoomEditor, *keyframe, duration);
        return;
    }
    m_zoomEditorTarget = target;
    // The old editor may be the one whose button asked for this: it goes once that returns.
    if (m_zoomEditor) {
        // Hidden at once, because deleteLater leaves the widget in the layout until control is
        // back in the event loop.
        m_zoomEditor->hide();
        m_zoomEditor->deleteLater();
    }
    m_zoomEditor = nullptr;
    if (segment) {
        // Copied out for the callbacks, which run long after this call, when the model's list may
        // have changed and the pointer may no longer hold.
        const Uuid id = segment->id;
        trimmerSlots::ZoomSegmentEditorCallbacks callbacks;
        // With an unchanged id, both calls find the target the same in the refresh, so the editor
        // in use gets the new values and is not rebuilt under the user's hands.
        callbacks.onUpdate = [this](const ZoomSegment& edited) {
            m_selection->setSelectedZoomSegmentId(edited.id);
            m_model->updateZoomSegment(edited);
        };
        // Deleting may already bring a refresh that retires this editor while its callback is
        // still running. The deferred deletion keeps the callback and its captures alive for the
        // second line, which clears the selection that now points at nothing.
        callbacks.onDelete = [this, id] {
            m_model->deleteZoomSegment(id);
            m_selection->setSelectedZoomSegmentId(std::nullopt);
        };
        callbacks.onClose = [this] { m_selection->setSelectedZoomSegmentId(std::nullopt); };
        callbacks.onSeekToSegment = [this](double time) { m_model->seek(time, false, false); };
        m_zoomEditor = trimmerSlots::makeZoomSegmentEditor(
            *segment, duration, std::move(callbacks), m_zoomEditorRow);
    } else if (keyframe) {
        const Uuid id = keyframe->id;
        trimmerSlots::ZoomKeyframeEditorCallbacks callbacks;
        callbacks.onUpdate = [this](const ZoomKeyframe& edited) {
            m_selection->setSelectedZoomKeyframeId(edited.id);
            m_model->updateZoomKeyframe(edited);
        };
        callbacks.onDelete = [this, id] {
            m_model->deleteZoomKeyframe(id);
            m_selection->setSelectedZoomKeyframeId(std::nullopt);
        };
        m_zoomEditor = trimmerSlots::makeZoomKeyframeEditor(
            *keyframe, duration, std::move(callbacks), m_zoomEditorRow);
    }
    if (m_zoomEditor) {
        m_zoomEditorRow->layout()->addWidget(m_zoomEditor);
        m_zoomEditor->show();
        // The row heads the scrolling part of the window: a new inspector shows where it is.
        m_lowerPane->verticalScrollBar()->setValue(0);
    }
    // Without an editor the row is hidden, so the inspector moves up into its place.
    m_zoomEditorRow->setVisible(m_zoomEditor != nullptr);
}

// --- Exports and alerts -----------------------------------------------------------------------

void VideoTrimmerView::exportEditedVideo()
{
    const TrimmerSettings& s = m_settings->value();
    const VideoTrimmerExports::EditedOptions options = editedExportOptions(s);
    // Once an export has started, metadata that comes in late must not set the baseline: it would
    // declare edits made since then clean and could override what the export sets on success.
    m_awaitingMetadata = false;
    // Taken at the start, so only what the export really received counts as exported. If it starts
    // with inputs A and an edit during the run makes them B, success sets the baseline to A; B
    // differs from A, and a close still asks.
    const TrimmerExportInputs taken = TrimmerExportInputs::of(*m_model, s);
    VideoTrimmerExports::exportAdvancedVideo(
        *m_model, options, later<ExportResult>(this, [this, taken](const ExportResult& result) {
            // Only success moves the baseline. After a failure the changes still count as not
            // exported, so closing goes on asking about them.
            if (const auto* url = std::get_if<std::filesystem::path>(&result)) {
                m_baseline = taken;
                m_exportedURL = *url;
                showExportSuccessful();
            } else {
                showExportFailed(text(std::get<ExportError>(result).localizedDescription()));
            }
        }));
}

// Follows the same course as exportEditedVideo, with the snapshot at the start and the baseline
// moved on success. The options are copied field by field, so later changes to the settings do not
// reach them.
void VideoTrimmerView::exportMergedVideo()
{
    const TrimmerSettings& s = m_settings->value();
    VideoTrimmerExports::MergedOptions options;
    options.videoPadding = s.paddingPixels;
    options.videoCornerRadius = s.backgroundCornerRadius;
    options.screenShadowOpacity = s.screenShadowOpacity;
    options.screenShadowRadius = s.screenShadowRadius;
    options.cameraShadowOpacity = s.cameraShadowOpacity;
    options.cameraShadowRadius = s.cameraShadowRadius;
    m_awaitingMetadata = false;
    const TrimmerExportInputs taken = TrimmerExportInputs::of(*m_model, s);
    VideoTrimmerExports::exportMergedVideo(
        *m_model, options, later<ExportResult>(this, [this, taken](const ExportResult& result) {
            if (const auto* url = std::get_if<std::filesystem::path>(&result)) {
                m_baseline = taken;
                m_exportedURL = *url;
                showExportSuccessful();
            } else {
                showExportFailed(text(std::get<ExportError>(result).localizedDescription()));
            }
        }));
}

void VideoTrimmerView::revealInFileManager()
{
    // A package's screen movie is hidden inside it: show the package, beside which its exports
    // lie.
    FileReveal::reveal(VideoTrimmerExports::recordingItem(m_videoURL));
}

// Takes charge of the box in every case: deletes it, opens it or queues it. Callers must not use
// it after this call.
void VideoTrimmerView::showAlert(QMessageBox* box)
{
    // A closed window has no one to tell (a cancelled export's end comes after the close).
    if (m_tornDown) {
        delete box;
        return;
    }
    // The box deletes itself once closed, which is why m_alert and the queue hold QPointers that
    // turn null by themselves.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    alertTitleWidth::fit(*box, *this);
    // Connected before the queue is considered, so a box that first has to wait reports its answer
    // in the same way.
    connect(box, &QDialog::finished, this, [this, box] { alertAnswered(box); });
    // Replacing the alert on screen would put another button under a click already on its way
    // (an export's end turning the close question's "Close" into "Show in File Manager").
    if (m_alert) {
        m_waitingAlerts.emplace_back(box);
        return;
    }
    m_alert = box;
    // open() returns at once, unlike exec(), so no nested event loop runs inside an export's
    // outcome or a close event.
    box->open();
}

void VideoTrimmerView::alertAnswered(QMessageBox* box)
{
    // Only the answer to the box on screen moves the queue on.
    if (m_alert != box)
        return;
    m_alert = nullptr;
    // Once the window is on its way out (a confirmed close), nothing more is shown.
    if (m_closeConfirmed || m_tornDown)
        return;
    // Entries whose box is gone are dropped, and the first live one is opened. With a queue of
    // null, B, C the null is removed, B opens, and C waits until B is answered.
    while (!m_waitingAlerts.empty()) {
        QPointer<QMessageBox> next = m_waitingAlerts.front();
        m_waitingAlerts.pop_front();
        if (next) {
            m_alert = next;
            next->open();
            return;
        }
    }
}

// Looks through the queue too, so a question waiting behind an export alert is not asked a second
// time. The question is known by its object name, which must stay the same here, in closeEvent and
// in refreshCloseQuestion.
bool VideoTrimmerView::asksToClose() const
{
    const auto isQuestion = [](const QMessageBox* box) {
        return box && box->objectName() == QLatin1String("closeConfirmation");
    };
    return isQuestion(m_alert)
        || std::any_of(m_waitingAlerts.begin(), m_waitingAlerts.end(),
            [&](const QPointer<QMessageBox>& box) { return isQuestion(box); });
}

void VideoTrimmerView::showExportFailed(const QString& message)
{
    // The export is over, so a close question on screen or in the queue may need another text
    // before this alert joins it.
    refreshCloseQuestion();
    m_errorMessage = message;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export Failed"),
        QStringLiteral("Export Failed"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("exportFailedAlert"));
    box->setInformativeText(message);
    box->setTextFormat(Qt::PlainText);
    auto* ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    // A path in the reason (a recording's, a written file's) on one line, as far as the window's
    // width allows.
    alertReasonWidth::fit(*box, *this);
    showAlert(box);
}

void VideoTrimmerView::showExportSuccessful()
{
    // The export callbacks move the baseline before calling this, so the refreshed question can
    // already say that nothing will be lost.
    refreshCloseQuestion();
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Export Successful"),
        QStringLiteral("Export Successful"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("exportSuccessAlert"));
    box->setTextFormat(Qt::PlainText);
    auto* ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    if (m_exportedURL) {
        box->setInformativeText(
            QStringLiteral("Trimmed video saved to:\n") + text(m_exportedURL->filename().string()));
        auto* show
            = box->addButton(QStringLiteral("Show in File Manager"), QMessageBox::ActionRole);
        // A copy for the button: a later export may replace m_exportedURL while this alert still
        // waits or shows, and the button must reveal the file its own text names.
        const std::filesystem::path file = *m_exportedURL;
        connect(show, &QPushButton::clicked, this, [file] { FileReveal::reveal(file); });
    }
    showAlert(box);
}

// --- Closing ----------------------------------------------------------------------------------

void VideoTrimmerView::takeBaseline()
{
    m_baseline = TrimmerExportInputs::of(*m_model, m_settings->value());
}

QMessageBox* VideoTrimmerView::currentAlert() const
{
    return m_alert.data();
}

// Compares values and keeps no "edited" flag, so a change that is taken back to the baseline's
// values no longer makes a close ask.
bool VideoTrimmerView::needsCloseConfirmation() const
{
    return m_model->isExporting()
        || TrimmerExportInputs::of(*m_model, m_settings->value()) != m_baseline;
}

void VideoTrimmerView::closeWindow()
{
    // Goes through QWidget::close, so closeEvent decides here just as it does for the title bar's
    // button.
    close();
}

void VideoTrimmerView::discardAndClose()
{
    // Must be set before close(), since closeEvent reads it to skip the question.
    m_closeConfirmed = true;
    close();
}

// A close with something to lose takes two passes. The first ignores the event and asks; the
// answer "Close" sets m_closeConfirmed and posts a second close, which skips the question, tears
// down and emits closed().
void VideoTrimmerView::closeEvent(QCloseEvent* event)
{
    if (!m_closeConfirmed && !m_tornDown && needsCloseConfirmation()) {
        // Refused before looking for an existing question, so a repeated close request leaves the
        // window open either way.
        event->ignore();
        if (asksToClose())
            return;
        auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Close Video Trimmer?"),
            QStringLiteral("Close Video Trimmer?"), QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("closeConfirmation"));
        box->setInformativeText(closeQuestionText());
        // As wide as the longest of its texts on one line: a text changed under the pointer
        // moves no button.
        if (auto* info = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            // Measured in the label's own font with 2 pixels to spare: text widths of 210, 260 and
            // 240 give a minimum of 262. The label is looked up by the name Qt gives it and exists
            // only once an informative text is set, so this has to follow setInformativeText. If
            // it is not found, the box just keeps its normal width.
            int widest = 0;
            for (const char* text : kCloseQuestionTexts)
                widest = std::max(
                    widest, info->fontMetrics().horizontalAdvance(QLatin1String(text)) + 2);
            info->setMinimumWidth(widest);
        }
        auto* closeButton = box->addButton(QStringLiteral("Close"), QMessageBox::DestructiveRole);
        auto* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        // Enter and Escape both mean Cancel, so a stray key never discards work.
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        // Told before the box reports its answer, so no waiting alert shows on the way out.
        connect(box, &QMessageBox::buttonClicked, this, [this, closeButton](QAbstractButton* b) {
            if (b != closeButton)
                return;
            m_closeConfirmed = true;
            // Posted so that the box can finish handling its click first; tearDown, which the
            // close leads to, closes the box on screen.
            QTimer::singleShot(0, this, &QWidget::close);
        });
        showAlert(box);
        return;
    }
    event->accept();
    // Torn down before the signal, so listeners of closed() meet a window that has already stopped
    // its players and let go of its model.
    tearDown();
    emit closed();
}

// The running export is named first, even if there are changes as well. closeEvent asks only when
// there is something to lose, so the last text appears only through a later refresh.
QString VideoTrimmerView::closeQuestionText() const
{
    if (m_model->isExporting())
        return QLatin1String(kCloseQuestionTexts[0]);
    if (needsCloseConfirmation())
        return QLatin1String(kCloseQuestionTexts[1]);
    // An export ended behind the question and took every change.
    return QLatin1String(kCloseQuestionTexts[2]);
}

void VideoTrimmerView::refreshCloseQuestion()
{
    QMessageBox* question = m_alert;
    // The question is either the box on screen or one in the queue, and asksToClose keeps it to
    // one at a time, so a single pointer is enough.
    if (!question || question->objectName() != QLatin1String("closeConfirmation")) {
        question = nullptr;
        for (const auto& waiting : m_waitingAlerts)
            if (waiting && waiting->objectName() == QLatin1String("closeConfirmation"))
                question = waiting;
    }
    if (question)
        question->setInformativeText(closeQuestionText());
}

void VideoTrimmerView::tearDown()
{
    if (m_tornDown)
        return;
    // Set before anything else, because the steps below can come back into this object: closing
    // the alert leads to alertAnswered, and an export ended by the cleanup may report its outcome.
    // Both paths check this flag and show nothing more.
    m_tornDown = true;
    // Waiting boxes were never opened, so they are deleted directly; a null entry is harmless to
    // delete.
    for (const auto& waiting : m_waitingAlerts)
        delete waiting.data();
    m_waitingAlerts.clear();
    if (m_alert)
        m_alert->close();
    // What ticks or reports back is stopped first, so nothing calls in while the model and the
    // camera player are being emptied.
    m_cameraDiscovery->stop();
    m_cameraSync->setActive(false);
    stopOverlayTimer();
    disconnect(m_itemConnection);
    disconnect(m_endOfPlayback);
    // Taken away before the cleanup, so the model cannot ask a window to close that is already
    // closing. It also matters for destruction, where m_modelWindow goes before m_model.
    m_model->setWindow(nullptr);
    m_model->cleanup();
    m_cameraPlayer->pause();
    m_cameraPlayer->replaceCurrentItem(nullptr);
    // The profiler is shared, so a window that was never opened must not stop it.
    if (m_opened)
        PerformanceProfiler::shared().stop();
    m_preview->clearCursorCache();
}

} // namespace qv::ui
