// Loading the movie, readiness, the periodic time observer, the waveform and the metadata.

#include "editing/EditingLogging.h"
#include "editing/TrimmerText.h"
#include "editing/VideoTrimmerViewModel.h"
#include "editing/WaveformGenerator.h"
#include "metadata/AttentionAnalyzer.h"
#include "platform/core/Console.h"
#include "platform/core/FileSystem.h"
#include "platform/core/MainThread.h"
#include "platform/core/SerialQueue.h"

#include <QPointer>

#include <cmath>
#include <exception>
#include <string>

namespace qv {

using platform::consoleLine;
using platform::MediaError;
using platform::MediaTime;
using platform::PlayerItem;

namespace {
// The trimmer's background work, one queue each so a long waveform never delays the metadata.
// Their locks order what the model hands them, where a thread pool's would be hidden from the
// race checker.
platform::SerialQueue& waveformQueue()
{
    // Built on the first call and shared by every later one, so the waveform jobs of all trimmer
    // models run through this one queue.
    static platform::SerialQueue queue("com.quorvantelis.trimmer.waveform");
    return queue;
}
platform::SerialQueue& metadataQueue()
{
    static platform::SerialQueue queue("com.quorvantelis.trimmer.metadata");
    return queue;
}
} // namespace

// Only sets up the item and its signals. The completion waits in m_loadCompletion until
// checkReadiness() reports success or statusChanged() reports a failure. When no asset can be
// made, the error goes out at once, before a player item is created.
void VideoTrimmerViewModel::loadVideo(const std::filesystem::path& url, LoadCompletion completion)
{
    m_fileURL = url;
    m_asset = platform::Asset::make(url);
    m_loadCompletion = std::move(completion);
    if (!m_asset) {
        if (m_loadCompletion)
            m_loadCompletion(MediaError { kErrorDomain, -1, "Failed to load asset" });
        return;
    }
    m_playerItem = std::make_shared<PlayerItem>(m_asset);
    if (auto p = player())
        p->replaceCurrentItem(m_playerItem);
    m_playerView->setControlsStyle(platform::PlayerView::ControlsStyle::none);
    m_playerView->setVideoGravity(platform::PlayerView::VideoGravity::resizeAspectFill);
    // The model is the context object, so Qt drops the connection when the model is destroyed. The
    // handle is kept because swapInRebuiltPlayer() disconnects it while m_isObservingPlayerItem is
    // set.
    m_statusObservation = connect(m_playerItem.get(), &PlayerItem::statusChanged, this,
        [this](PlayerItem::Status status) { statusChanged(status); });
    m_isObservingPlayerItem = true;
    // A time jump is a second way to notice readiness. checkReadiness() tests the item's status
    // itself and returns once loading is over, so jumps that come too early or during later seeks
    // change nothing.
    m_timeJumpedObserver
        = connect(m_playerItem.get(), &PlayerItem::timeJumped, this, [this] { checkReadiness(); });
}

// Hands the work to the main thread, with a QPointer because the model may be gone by the time it
// runs. The status is the one that was signalled, but the error is read from whatever m_playerItem
// is at that later moment.
void VideoTrimmerViewModel::statusChanged(PlayerItem::Status status)
{
    QPointer<VideoTrimmerViewModel> self(this);
    platform::runOnMain([self, status] {
        switch (status) {
        case PlayerItem::Status::readyToPlay:
            consoleLine("✅ Player item ready to play");
            if (self)
                self->checkReadiness();
            break;
        case PlayerItem::Status::failed: {
            MediaError error { kErrorDomain, -1, "Unknown error" };
            // The generic text stays when the model or its item is gone, or when the item carries
            // no error.
            if (self && self->m_playerItem && self->m_playerItem->error())
                error = *self->m_playerItem->error();
            consoleLine("❌ Player item failed: " + error.message);
            if (self) {
                // The callback is moved out and the field emptied before the call. It can
                // therefore fire only once, and a callback that starts another load does not have
                // its new completion wiped afterwards. The explicit null is needed because a
                // moved-from std::function is left in an unspecified state.
                LoadCompletion completion = std::move(self->m_loadCompletion);
                self->m_loadCompletion = nullptr;
                if (completion)
                    completion(error);
            }
            break;
        }
        case PlayerItem::Status::unknown:
            consoleLine("⚠️ Player item status unknown");
            break;
        }
    });
}

// Completes a load once. The call that gets through clears m_isLoading, so further ready signals
// and time jumps stop at the first test.
void VideoTrimmerViewModel::checkReadiness()
{
    if (!m_isLoading)
        return;
    if (!m_playerItem || m_playerItem->status() != PlayerItem::Status::readyToPlay)
        return;
    consoleLine("✅ Video is ready. Initializing UI.");
    if (auto p = player())
        p->seek(MediaTime::zero(), MediaTime::zero(), MediaTime::zero());
    // The clock is attached and set to zero before loading is marked as finished, so code reacting
    // to isLoadingChanged finds the editor at the start of the movie.
    m_playbackClock->attach(player());
    m_playbackClock->setCurrentTime(0);
    write(m_isLoading, false, &VideoTrimmerViewModel::isLoadingChanged);
    // Success, passed as nullopt, is reported before the waveform, the metadata and the time
    // observer are started. A callback must not expect any of them to be there yet.
    LoadCompletion completion = std::move(m_loadCompletion);
    m_loadCompletion = nullptr;
    if (completion)
        completion(std::nullopt);
    generateWaveform();
    loadMetadataIfAvailable();
    setupTimeObserver();
}

// Can be called again: checkReadiness() uses it for the first player and swapInRebuiltPlayer() for
// each replacement. Without a player it returns early and leaves any present observer alone.
void VideoTrimmerViewModel::setupTimeObserver()
{
    auto p = player();
    if (!p)
        return;
    // The token belongs to the player that issued it, which need not be the current one. That is
    // why m_timeObserverPlayer is remembered and asked to remove it.
    if (m_timeObserver) {
        if (m_timeObserverPlayer)
            m_timeObserverPlayer->removeTimeObserver(*m_timeObserver);
        m_timeObserver.reset();
    }
    QPointer<VideoTrimmerViewModel> self(this);
    m_timeObserver = p->addPeriodicTimeObserver(MediaTime(150, kTimescale), [self](MediaTime time) {
        // During a scrub the player trails behind the dragged position, and its reports would pull
        // the editor time back, so they are ignored until the scrub ends.
        if (self && !self->m_isScrubbing)
            self->setCurrentTime(time.seconds());
    });
    m_timeObserverPlayer = p;
}

// The clock comes first because updateScrubbing() moves only the clock and leaves m_currentTime
// behind. The stored time is the fallback for a clock that reads NaN or infinity.
double VideoTrimmerViewModel::editorCurrentTime() const
{
    const double clock = m_playbackClock->currentTime();
    return std::isfinite(clock) ? clock : m_currentTime;
}

// The busy flag goes up here and comes down on the main thread once the samples are stored. If the
// model has gone by then, the result is dropped.
void VideoTrimmerViewModel::generateWaveform()
{
    if (!m_asset)
        return;
    write(m_isGeneratingWaveform, true, &VideoTrimmerViewModel::isGeneratingWaveformChanged);
    QPointer<VideoTrimmerViewModel> self(this);
    // The job holds its own reference, so the asset lives until the job ends even if the model is
    // destroyed or swaps in another asset meanwhile. The queue merely carries self along; it is
    // tested on the main thread.
    std::shared_ptr<platform::Asset> asset = m_asset;
    waveformQueue().async([self, asset] {
        const auto loaded = asset->load();
        // Stays 0 when loading yields no AssetInfo or the duration is invalid. The generator is
        // still called then, so the busy flag is lowered by the same path.
        double duration = 0;
        if (const auto* info = std::get_if<platform::AssetInfo>(&loaded))
            duration = info->duration.isValid() ? info->duration.seconds() : 0;
        std::vector<float> samples = WaveformGenerator::generateWaveform(*asset, duration);
        platform::runOnMain([self, samples = std::move(samples)]() mutable {
            if (!self)
                return;
            // Samples first, flag second: whoever reacts to the end of generation already finds
            // the new samples.
            self->write(self->m_waveformSamples, std::move(samples),
                &VideoTrimmerViewModel::waveformSamplesChanged);
            self->write(self->m_isGeneratingWaveform, false,
                &VideoTrimmerViewModel::isGeneratingWaveformChanged);
        });
    });
}

// Looks for the metadata in a fixed order: inside a package the folder's .metadata.json comes
// first, then the file named after the movie. The first candidate that exists and stays within the
// folder wins; nullopt means there was none.
std::optional<std::filesystem::path> VideoTrimmerViewModel::metadataFile(
    const std::filesystem::path& movie)
{
    // A bare name such as "clip.mov" has an empty parent path, so the current directory stands in
    // for it.
    const std::filesystem::path folder = movie.parent_path().empty() ? "." : movie.parent_path();
    std::error_code error;
    const std::string name = movie.filename().string();
    // Either the name or the marker file is enough. The overload taking an error code does not
    // throw when the check fails; the failure counts as "not a package".
    const bool inPackage
        = name.ends_with(".screen.mov") || std::filesystem::exists(folder / ".package.json", error);
    std::filesystem::path candidates[2];
    int count = 0;
    if (inPackage)
        candidates[count++] = folder / ".metadata.json";
    std::filesystem::path beside = movie;
    // Only the last extension is replaced and the missing dot is added: "clip.mov" gives
    // "clip.metadata.json", and "clip.screen.mov" gives "clip.screen.metadata.json".
    beside.replace_extension("metadata.json");
    candidates[count++] = beside;
    for (int i = 0; i < count; ++i) {
        // symlink_status() looks at the link itself, not at its target. A link that leads nowhere
        // therefore still counts as present and goes on to the containment check instead of being
        // skipped without a word.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidates[i], error)))
            continue;
        // The path handed back is the one containedPath() produced, not the candidate. A refused
        // candidate does not end the search; the loop goes on to the next one.
        if (auto inside = platform::containedPath(folder, candidates[i]))
            return inside;
        qCWarning(lcEditing).noquote()
            << "The metadata file" << QString::fromStdString(candidates[i].string())
            << "leads outside the recording's folder; it is treated as missing";
    }
    return std::nullopt;
}

// Reads and migrates on the metadata queue, then publishes on the main thread. metadataLoaded() is
// emitted even when there was no file or it could not be read, so it means the attempt is over,
// not that metadata exists.
void VideoTrimmerViewModel::loadMetadataIfAvailable()
{
    if (!m_fileURL)
        return;
    QPointer<VideoTrimmerViewModel> self(this);
    // The path is copied into the job so that the worker never reads m_fileURL while the main
    // thread may be changing it.
    metadataQueue().async([self, movie = *m_fileURL] {
        std::optional<RecordingMetadata> migrated;
        if (const std::optional<std::filesystem::path> file = metadataFile(movie)) {
            // Covers both the reading and the migration. After an exception migrated stays empty,
            // and the job still goes on to announce that loading is over.
            try {
                migrated = migrateZoomMetadata(RecordingMetadata::readFile(*file));
            } catch (const std::exception& error) {
                consoleLine(std::string("⚠️ Failed to load metadata: ") + error.what());
            }
        }
        platform::runOnMain([self, migrated = std::move(migrated)]() mutable {
            if (!self)
                return;
            if (migrated)
                self->publishMetadata(std::move(*migrated));
            emit self->metadataLoaded();
        });
    });
}

// Stores the metadata as a whole, then its keyframes and segments on their own. The segment cache
// is invalidated after the new segments are set, so it cannot keep answers built from the old
// ones. The rest only reports to the console.
void VideoTrimmerViewModel::publishMetadata(RecordingMetadata metadata)
{
    setMetadata(metadata);
    setZoomKeyframes(metadata.zoomKeyframes);
    setZoomSegments(metadata.zoomSegments);
    invalidateZoomSegmentCache();
    using trimmerText::twoDecimals;
    const auto& positions = metadata.cursorPositions;
    // The span is taken from the first and last entries, not from a search for the extremes, so it
    // reads correctly only for positions in time order.
    if (!positions.empty()) {
        consoleLine("📍 Loaded " + std::to_string(positions.size()) + " cursor positions spanning "
            + twoDecimals(positions.front().timestamp) + "s to "
            + twoDecimals(positions.back().timestamp) + "s");
    } else {
        consoleLine("⚠️ No cursor positions in metadata!");
    }
    const auto& clicks = metadata.cursorClicks;
    if (!clicks.empty()) {
        consoleLine("🖱️ Loaded " + std::to_string(clicks.size()) + " click events");
        for (size_t i = 0; i < clicks.size() && i < 3; ++i) {
            consoleLine("   Click " + std::to_string(i + 1) + ": "
                + std::string(rawValue(clicks[i].clickType)) + " at "
                + twoDecimals(clicks[i].timestamp) + "s");
        }
    } else {
        consoleLine("⚠️ No click events in metadata!");
    }
    if (!metadata.zoomSegments.empty())
        consoleLine("🔍 Loaded " + std::to_string(metadata.zoomSegments.size()) + " zoom segments");
}

// Fills gaps and never replaces stored segments or keyframes. Missing segments come first from the
// analyzer, and only if it finds none from the keyframes.
RecordingMetadata VideoTrimmerViewModel::migrateZoomMetadata(RecordingMetadata metadata)
{
    if (metadata.zoomSegments.empty()) {
        metadata.zoomSegments = generateAutoZoomSegments(metadata.zoomEvents, metadata.cursorClicks,
            metadata.cursorPositions, metadata.duration);
    }
    // Runs even when segments exist. The vertical position is turned over on the way: an event at
    // y 0.25 becomes a keyframe at y 0.75, while x is kept.
    if (metadata.zoomKeyframes.empty() && !metadata.zoomEvents.empty()) {
        for (const ZoomEvent& event : metadata.zoomEvents) {
            metadata.zoomKeyframes.emplace_back(event.timestamp,
                platform::Point { event.position.x, 1 - event.position.y }, event.level,
                event.duration, event.duration, event.easing);
        }
    }
    // Has to follow the step above, since the keyframes used here may just have been made from the
    // events.
    if (metadata.zoomSegments.empty() && !metadata.zoomKeyframes.empty())
        metadata.zoomSegments
            = migrateKeyframesToSegments(metadata.zoomKeyframes, metadata.duration);
    return metadata;
}

// Gathers the inputs for one analyzer run with the balanced options and keeps only the segments
// from its result.
std::vector<ZoomSegment> VideoTrimmerViewModel::generateAutoZoomSegments(
    const std::vector<ZoomEvent>& zoomEvents, const std::vector<CursorClick>& cursorClicks,
    const std::vector<CursorPosition>& cursorPositions, double videoDuration,
    const std::vector<ZoomSegment>& manualSegments)
{
    AttentionAnalyzerInput input;
    input.duration = videoDuration;
    input.zoomEvents = zoomEvents;
    input.cursorClicks = cursorClicks;
    input.cursorPositions = cursorPositions;
    input.manualSegments = manualSegments;
    return AttentionAnalyzer().analyze(input, AttentionAnalyzerOptions::balanced()).zoomSegments;
}

namespace {
// One window of the default length per point, centred on its time, cut short where the next
// point's window starts; windows shorter than the minimum are dropped.
template <typename T, typename TimeOf, typename Make>
std::vector<ZoomSegment> windowsToSegments(
    std::vector<T> points, double videoDuration, TimeOf timeOf, Make make)
{
    std::vector<ZoomSegment> result;
    if (points.empty())
        return result;
    // This sorts the function's own copy, so the caller's order is untouched. Points with equal
    // times keep their order; each but the last is then cut to zero length by its successor and
    // dropped.
    std::stable_sort(points.begin(), points.end(),
        [&](const T& a, const T& b) { return timeOf(a) < timeOf(b); });
    const double half = ZoomSegment::kDefaultDuration / 2;
    const double minimum = ZoomSegment::kMinimumDuration;
    for (size_t i = 0; i < points.size(); ++i) {
        const double t = timeOf(points[i]);
        const double start = std::max(0.0, t - half);
        double end = std::min(videoDuration, t + half);
        // Clamping to the movie's edges can leave a window too short. It is stretched forwards
        // only, and not past the end of the movie.
        if (end - start < minimum)
            end = std::min(videoDuration, start + minimum);
        // Cutting comes after stretching so that a stretched window cannot overlap its neighbour.
        // With a half of 2 and a minimum of 1 in a 20 s movie, points at 5 and 7 give 3 to 5 and 5
        // to 9.
        if (i + 1 < points.size()) {
            const double nextStart = std::max(0.0, timeOf(points[i + 1]) - half);
            if (end > nextStart)
                end = nextStart;
        }
        // Tested again because the cut may have shortened the window. It also drops points lying
        // so far past the movie's end that the window would end before it starts.
        if (end - start < minimum)
            continue;
        result.push_back(make(points[i], start, end));
    }
    return result;
}
} // namespace

std::vector<ZoomSegment> VideoTrimmerViewModel::migrateKeyframesToSegments(
    const std::vector<ZoomKeyframe>& keyframes, double videoDuration)
{
    return windowsToSegments(
        keyframes, videoDuration, [](const ZoomKeyframe& k) { return k.time; },
        [](const ZoomKeyframe& k, double start, double end) {
            // The centre is passed on unchanged, because keyframes made from events had their y
            // turned over in migrateZoomMetadata().
            return ZoomSegment(start, end, k.level, k.easeIn, k.easeOut, k.easing,
                ZoomSegment::kDefaultPanSmoothing, ZoomSegment::kDefaultDeadZone,
                ZoomSegmentMode::manual, k.center, false);
        });
}

std::vector<ZoomSegment> VideoTrimmerViewModel::migrateEventsToSegments(
    const std::vector<ZoomEvent>& events, double videoDuration)
{
    return windowsToSegments(
        events, videoDuration, [](const ZoomEvent& e) { return e.timestamp; },
        [](const ZoomEvent& e, double start, double end) {
            // The zoom level is capped, so 2.0 becomes 1.5 while 1.2 stays. Events still carry the
            // unturned y, hence the flip here.
            return ZoomSegment(start, end, std::min(e.level, 1.5), e.duration, e.duration, e.easing,
                ZoomSegment::kDefaultPanSmoothing, ZoomSegment::kDefaultDeadZone,
                ZoomSegmentMode::automatic, platform::Point { e.position.x, 1 - e.position.y },
                true);
        });
}

} // namespace qv
