// The trimmer model's pure parts and its change announcements, without a movie: the cut segment
// record, output shapes, the zoom migrations, the keyframe preview, where the metadata file is
// looked for, and the playback clock's publishing rule.

#include "editing/CursorRendererCache.h"
#include "editing/EditorPlaybackClock.h"
#include "editing/OutputRatio.h"
#include "editing/VideoSegment.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/core/FileSystem.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <fstream>
#include <memory>

using namespace qv;
using platform::MediaTime;
using platform::Point;

namespace {
MediaTime secs(double s)
{
    return MediaTime::fromSeconds(s, 600);
}
} // namespace

TEST(TrimmerEditing, CutSegmentRecord)
{
    VideoSegment s(secs(65), secs(125));
    EXPECT_TRUE(s.isActive());
    // The active state is the deletion mark read the other way round, so switching it off sets the
    // mark.
    s.setIsActive(false);
    EXPECT_TRUE(s.isMarkedForDeletion);
    EXPECT_EQ(s.formattedTimeRange(), "1:05 - 2:05");
    // Minutes are not carried into hours: 3725 = 62 · 60 + 5.
    EXPECT_EQ(VideoSegment(secs(0), secs(3725)).formattedTimeRange(), "0:00 - 62:05");
    EXPECT_EQ(VideoSegment(secs(30), secs(90)).durationInSeconds(), 60);
    const VideoSegment copy = s;
    EXPECT_EQ(copy, s);
    // Equality goes beyond the times: two segments built alike still differ, while a copy equals
    // its source.
    EXPECT_NE(VideoSegment(secs(1), secs(2)), VideoSegment(secs(1), secs(2)));
}

// The output keeps one side of the source and enlarges the other until the ratio fits. For 1920 ×
// 1080 at 4:5 the width stays and the height becomes 1920 · 5 / 4 = 2400; for 1080 × 1920 the
// height stays and the width becomes 1920 · 4 / 5 = 1536.
TEST(TrimmerEditing, OutputSizes)
{
    using namespace outputAspectRatio;
    struct Case {
        OutputAspectRatio ratio;
        double w, h, ow, oh;
    };
    // The last rows are edge cases: `original` keeps the size, a height of 0 is still worked out
    // from the width (100 · 3 / 4 = 75), and 0 × 0 stays as it is.
    const Case cases[] = {
        { OutputAspectRatio::ratio16x9, 1920, 1080, 1920, 1080 },
        { OutputAspectRatio::ratio1x1, 1920, 1080, 1920, 1920 },
        { OutputAspectRatio::ratio4x3, 1920, 1080, 1920, 1440 },
        { OutputAspectRatio::ratio4x5, 1920, 1080, 1920, 2400 },
        { OutputAspectRatio::ratio9x16, 1920, 1080, 1920, 3413.3333333333335 },
        { OutputAspectRatio::ratio16x9, 1080, 1920, 3413.333333333333, 1920 },
        { OutputAspectRatio::ratio4x5, 1080, 1920, 1536, 1920 },
        { OutputAspectRatio::ratio9x16, 1080, 1920, 1080, 1920 },
        { OutputAspectRatio::original, 7, 3, 7, 3 },
        { OutputAspectRatio::ratio4x3, 100, 0, 100, 75 },
        { OutputAspectRatio::ratio4x3, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.ratio)) + " " + std::to_string(c.w));
        EXPECT_EQ(outputSize(c.ratio, { c.w, c.h }), (platform::Size { c.ow, c.oh }));
    }
    EXPECT_EQ(fromRawValue("16:9"), OutputAspectRatio::ratio16x9);
    // Parsing takes the exact raw text: neither an enumerator's name nor a trailing space is
    // accepted.
    for (const char* text : { "ratio16x9", "original", "", "16:9 " })
        EXPECT_FALSE(fromRawValue(text)) << text;
    EXPECT_EQ(allCases.size(), 7u);
}

// A keyframe becomes a segment from 1.5 s before it to 1.5 s after, held inside the movie; where
// two overlap, the earlier one ends at the start of the later.
TEST(TrimmerEditing, KeyframesBecomeNonOverlappingSegments)
{
    struct Case {
        const char* name;
        std::vector<double> times;
        double duration;
        std::vector<std::pair<double, double>> segments;
    };
    // For 5 and 6 s the spans 3.5–6.5 and 4.5–7.5 overlap, so the first is cut to 3.5–4.5. For 5
    // and 5.2 s the first would keep just 0.2 s and is dropped. At −1.2 s the span would end at
    // 0.3 s, but the end is raised to give half a second.
    const Case cases[] = {
        { "two", { 5.0, 6.0 }, 20, { { 3.5, 4.5 }, { 4.5, 7.5 } } },
        { "cut to nothing", { 5.0, 5.2 }, 20, { { 3.7, 6.7 } } },
        { "same time", { 5.0, 5.0 }, 20, { { 3.5, 6.5 } } },
        { "near the start", { 0.4 }, 20, { { 0, 1.9 } } },
        { "past the end", { 12 }, 10, {} },
        { "before the start", { -1.2 }, 10, { { 0, 0.5 } } },
        { "no duration", { 1, 2 }, 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ZoomKeyframe> keyframes;
        for (double t : c.times)
            keyframes.emplace_back(t, Point { 0.3, 0.4 }, 2.5);
        const auto segments
            = VideoTrimmerViewModel::migrateKeyframesToSegments(keyframes, c.duration);
        // The loop below indexes both lists, so a wrong count has to stop the test here.
        ASSERT_EQ(segments.size(), c.segments.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_NEAR(segments[i].startTime, c.segments[i].first, 1e-9);
            EXPECT_NEAR(segments[i].endTime, c.segments[i].second, 1e-9);
            EXPECT_EQ(segments[i].focusPoint, (Point { 0.3, 0.4 }));
            EXPECT_FALSE(segments[i].followCursor);
        }
    }
    // Events: level held to 1.5, automatic, following the cursor, the position flipped.
    const auto fromEvents = VideoTrimmerViewModel::migrateEventsToSegments(
        { ZoomEvent(5, { 0.2, 0.9 }, 2.0, 0.6) }, 20);
    ASSERT_EQ(fromEvents.size(), 1u);
    EXPECT_EQ(fromEvents[0].zoomLevel, 1.5);
    EXPECT_EQ(fromEvents[0].mode, ZoomSegmentMode::automatic);
    EXPECT_TRUE(fromEvents[0].followCursor);
    EXPECT_NEAR(fromEvents[0].focusPoint->y, 0.1, 1e-12);
}

TEST(TrimmerEditing, MigrationFillsSegmentsAndKeyframesFromWhatIsStored)
{
    RecordingMetadata events(20, { 100, 100 }, 30);
    events.zoomEvents = { ZoomEvent(5, { 0.2, 0.9 }, 2.0, 0.6) };
    const RecordingMetadata migrated = VideoTrimmerViewModel::migrateZoomMetadata(events);
    // The event also yields a keyframe, with the same flip of y (1 − 0.9 = 0.1) and the event's
    // 0.6 as its ease-in.
    ASSERT_EQ(migrated.zoomKeyframes.size(), 1u);
    EXPECT_NEAR(migrated.zoomKeyframes[0].center.y, 0.1, 1e-12);
    EXPECT_EQ(migrated.zoomKeyframes[0].easeIn, 0.6);
    EXPECT_FALSE(migrated.zoomSegments.empty());

    // The events are still in this copy, so the check shows that stored segments win over those
    // the events would give.
    RecordingMetadata stored = events;
    stored.zoomSegments = { ZoomSegment(1, 2), ZoomSegment(3, 4), ZoomSegment(5, 6) };
    EXPECT_EQ(VideoTrimmerViewModel::migrateZoomMetadata(stored).zoomSegments, stored.zoomSegments);

    const RecordingMetadata empty(20, { 100, 100 }, 30);
    EXPECT_TRUE(VideoTrimmerViewModel::migrateZoomMetadata(empty).zoomSegments.empty());
}

TEST(TrimmerEditing, KeyframePreviewStateAndTransform)
{
    using VM = VideoTrimmerViewModel;
    const std::vector<ZoomKeyframe> none;
    EXPECT_EQ(VM::previewSegmentedKeyframeState(3, none, std::nullopt).scale, 1);
    const std::vector<ZoomKeyframe> one = { ZoomKeyframe(0.5, { 0.2, 0.2 }, 2) };
    // Ramp progress 0.625 at the keyframe itself: not yet at its level; just after, fully.
    const auto at = VM::previewSegmentedKeyframeState(0.5, one, std::nullopt);
    // The scale runs from 1 to the keyframe's level 2, so it is 1 plus the eased progress.
    EXPECT_NEAR(at.scale, 1 + VM::previewCubicEaseInOut(0.625), 1e-12);
    EXPECT_EQ(VM::previewSegmentedKeyframeState(0.51, one, std::nullopt).scale, 2);
    // The twins leave a span of zero length, which must not be divided by. At 3 s the later twin
    // counts: halfway from its level 3 to the 1.5 at 4 s gives 2.25.
    const std::vector<ZoomKeyframe> twins = { ZoomKeyframe(2, { 0.2, 0.2 }, 2),
        ZoomKeyframe(2, { 0.8, 0.8 }, 3), ZoomKeyframe(4, { 0.5, 0.5 }, 1.5) };
    const auto between = VM::previewSegmentedKeyframeState(3, twins, std::nullopt);
    EXPECT_TRUE(std::isfinite(between.scale));
    EXPECT_NEAR(between.scale, 3 + (1.5 - 3) * 0.5, 1e-12);
    // Cursor samples 0.0005 s apart are not interpolated.
    const std::vector<CursorPosition> close
        = { CursorPosition(2.5, { 0.1, 0.1 }), CursorPosition(2.5005, { 0.9, 0.9 }) };
    // Interpolation would put x at 0.1 + 0.8 · 0.4 = 0.42; the earlier sample is taken as it is,
    // and it replaces the keyframes' own centres.
    EXPECT_EQ(VM::previewSegmentedKeyframeState(2.5002, twins, close).center, (Point { 0.1, 0.1 }));

    for (double x : { -1.0, 0.0, 0.5, 1.0, 2.0 })
        EXPECT_EQ(VM::previewCubicEaseInOut(x), x <= 0 ? 0 : x >= 1 ? 1 : 0.5);
    // A scale this close to 1 counts as no zoom, so the focus has no effect.
    EXPECT_TRUE(VM::zoomPreviewTransform({ 0.3, 0.3 }, 1.001, { 200, 100 }).isIdentity());
    // Centring a focus in the corner would show what lies outside the picture, so the visible part
    // is held at the edge and (0, 0) stays put.
    const QTransform t = VM::zoomPreviewTransform({ 0, 0 }, 2, { 200, 100 });
    EXPECT_EQ(t.map(QPointF(0, 0)), QPointF(0, 0)); // the top-left quarter fills the view
    EXPECT_EQ(t.map(QPointF(100, 50)), QPointF(200, 100));
}

TEST(TrimmerEditing, MetadataFileAndContainment)
{
    qv::test::TempDir dir;
    auto touch = [](const std::filesystem::path& p) { std::ofstream(p) << "{}"; };
    // A plain movie beside a stray ".metadata.json" reads its own file.
    std::filesystem::create_directories(dir / "plain");
    touch(dir / "plain" / ".metadata.json");
    touch(dir / "plain" / "Rec.metadata.json");
    // The movies themselves are not created: the lookup goes by the movie's path. The expected
    // path is canonical because the temporary folder may itself be reached through a link.
    EXPECT_EQ(VideoTrimmerViewModel::metadataFile(dir / "plain" / "Rec.mov"),
        std::filesystem::canonical(dir / "plain" / "Rec.metadata.json"));
    // A package (its manifest, or a ".screen.mov") reads the package's file first.
    std::filesystem::create_directories(dir / "pkg");
    // The manifest reverses the choice: with the same kinds of file present, `.metadata.json` now
    // wins over the one named after the movie.
    touch(dir / "pkg" / ".package.json");
    touch(dir / "pkg" / ".metadata.json");
    touch(dir / "pkg" / "screen.metadata.json");
    EXPECT_EQ(VideoTrimmerViewModel::metadataFile(dir / "pkg" / "screen.mov"),
        std::filesystem::canonical(dir / "pkg" / ".metadata.json"));
    // There is no manifest here; the movie's `.screen.mov` ending marks the package.
    std::filesystem::create_directories(dir / "pkg2");
    touch(dir / "pkg2" / ".metadata.json");
    EXPECT_EQ(VideoTrimmerViewModel::metadataFile(dir / "pkg2" / "x.screen.mov"),
        std::filesystem::canonical(dir / "pkg2" / ".metadata.json"));
    // A link out of the folder is treated as missing.
    std::filesystem::create_directories(dir / "linked");
    touch(dir / "secret.json");
    std::filesystem::create_symlink(dir / "secret.json", dir / "linked" / "Rec.metadata.json");
    EXPECT_FALSE(VideoTrimmerViewModel::metadataFile(dir / "linked" / "Rec.mov"));

    struct Case {
        const char* name;
        std::filesystem::path path;
        bool inside;
    };
    // `rec-other` begins with the letters of `rec`, so comparing paths as plain text would take it
    // for part of the folder.
    std::filesystem::create_directories(dir / "rec-other");
    touch(dir / "rec-other" / "a.mov");
    std::filesystem::create_directories(dir / "rec");
    touch(dir / "rec" / "a.mov");
    // The outside targets exist, so they are refused for their place; `b.mov` was not created, and
    // a missing file gives no path even inside the folder.
    const Case cases[] = {
        { "inside", dir / "rec" / "a.mov", true },
        { "dot-dot out", dir / "rec" / ".." / "secret.json", false },
        { "sibling with the prefix", dir / "rec-other" / "a.mov", false },
        { "link out", dir / "linked" / "Rec.metadata.json", false },
        { "missing", dir / "rec" / "b.mov", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::containedPath(dir / "rec", c.path).has_value(), c.inside) << c.name;
}

TEST(TrimmerEditing, PublishedWritesAnnounceBeforeStoringEvenWhenUnchanged)
{
    VideoTrimmerViewModel model;
    std::vector<std::string> order;
    // Both listeners read the property while the signal is being sent, so the recorded text shows
    // whether the new value was already stored.
    QObject::connect(&model, &VideoTrimmerViewModel::objectWillChange,
        [&] { order.push_back(model.backgroundEnabled() ? "will:true" : "will:false"); });
    QObject::connect(&model, &VideoTrimmerViewModel::backgroundEnabledChanged,
        [&] { order.push_back(model.backgroundEnabled() ? "did:true" : "did:false"); });
    model.setBackgroundEnabled(true);
    model.setBackgroundEnabled(true);
    EXPECT_EQ(
        order, (std::vector<std::string> { "will:false", "did:true", "will:true", "did:true" }));
    EXPECT_TRUE(model.isLoading());
    EXPECT_TRUE(model.playerView().player());
    EXPECT_EQ(model.backgroundSettings().gradient->angle, 45);
    // Deleting an unknown zoom segment still writes and resets the preview; an update does not.
    int writes = 0;
    QObject::connect(&model, &VideoTrimmerViewModel::zoomSegmentsChanged, [&] { ++writes; });
    model.deleteZoomSegment(Uuid::create());
    model.updateZoomSegment(ZoomSegment(1, 2));
    EXPECT_EQ(writes, 1);
    model.cleanup();
    model.cleanup();
    EXPECT_FALSE(model.playerView().player());
}

// The preview's cursor renderer follows the model's metadata: samples replaced by others of the
// same count and end times are new data, not the cached renderer's.
TEST(TrimmerEditing, ReplacedCursorSamplesGetANewRenderer)
{
    VideoTrimmerViewModel model;
    CursorRendererCache cache;
    // Both sets have 30 samples at the same times and differ only in place, so a cache that
    // compared count and end times would return the old renderer. As the cursor stands still, the
    // position at 0.5 s is simply that place.
    const auto metadataAt = [](platform::Point at) {
        RecordingMetadata metadata;
        for (int i = 0; i < 30; ++i)
            metadata.cursorPositions.emplace_back(i / 30.0, at);
        return metadata;
    };
    EXPECT_TRUE(model.cursorOverlayData().cursorPositions.empty());
    model.setMetadata(metadataAt({ 0.3, 0.3 }));
    EXPECT_EQ(cache.renderer(model.cursorOverlayData()).cursorState(0.5).position,
        (platform::Point { 0.3, 0.3 }));
    model.setMetadata(metadataAt({ 0.7, 0.7 }));
    EXPECT_EQ(cache.renderer(model.cursorOverlayData()).cursorState(0.5).position,
        (platform::Point { 0.7, 0.7 }));
    model.cleanup();
}

TEST(TrimmerEditing, PlaybackClockPublishesOnlyWhenTheTimeMoved)
{
    EditorPlaybackClock clock;
    std::vector<double> published;
    QObject::connect(&clock, &EditorPlaybackClock::currentTimeChanged,
        [&](double t) { published.push_back(t); });
    // A negative time, NaN and infinity become 0, and setCurrentTime() publishes on each of these
    // calls, even when the time is 0 already.
    for (double t : { -3.0, std::nan(""), double(INFINITY), 0.0 })
        clock.setCurrentTime(t);
    EXPECT_EQ(published, (std::vector<double> { 0, 0, 0, 0 }));
    // Without a player nothing refreshes; a released player neither.
    clock.refreshFromPlayer(true);
    auto player = std::make_shared<platform::Player>();
    clock.attach(player);
    EXPECT_TRUE(clock.isAttached());
    // The rate work queued by attach() does not own the player: work still queued when the
    // application ends is destroyed under the event queue's lock, and a player destroyed there
    // deadlocks the exit.
    const std::weak_ptr<platform::Player> released = player;
    // Gives up the test's own reference, so `released` expires unless the clock or its queued work
    // holds another.
    player.reset();
    EXPECT_TRUE(released.expired()) << "the queued rate work keeps the player alive";
    // Runs the queued rate work with the player already gone; the list is then cleared so that the
    // check below sees only the refresh.
    QCoreApplication::processEvents();
    published.clear();
    clock.refreshFromPlayer(true);
    EXPECT_TRUE(published.empty());
    clock.attach(nullptr);
    EXPECT_FALSE(clock.isAttached());
    EXPECT_FALSE(clock.isTicking());
}
