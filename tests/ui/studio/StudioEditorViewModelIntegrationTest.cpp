// The studio editor's model over real movies: loading (a movie, a file that is none), splits on
// exact 1/600 s times, toggles, playback and its console lines, the time following the player
// while it plays, and what still acts after destroy().

#include "StudioMovies.h"
#include "platform/playback/Player.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace qv;
using namespace qv::ui;
using platform::MediaTime;
using test::consoleLinesOf;
using Lines = std::vector<std::string>;

namespace {

// Checks the model's own rules without any widget, on two short silent movies rendered once and
// only read. Loading fills the list with one segment over the whole movie; splits and toggles then
// edit that list, while play, pause and seek need the player that loading creates. Console output
// is compared as a whole list, so an extra or missing line fails a test just as a wrong one does.
class StudioModel : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new test::TempDir;
        test::colourPerSecondMovie(*s_dir / "clip.mov", 10, false, 10, "64x36");
        test::colourPerSecondMovie(*s_dir / "short.mov", 2, false, 30, "64x36");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::filesystem::path movie(const char* name) { return *s_dir / name; }

    static inline test::TempDir* s_dir = nullptr;
};

} // namespace

TEST_F(StudioModel, LoadsTheMovieAsOneActiveSegment)
{
    // Declared outside the capture so that the model made inside it lives on for the rest of the
    // test.
    std::unique_ptr<StudioEditorViewModel> model;
    EXPECT_EQ(consoleLinesOf([&] { model = std::make_unique<StudioEditorViewModel>(); }),
        Lines { "✅ StudioEditorViewModel initialized" });
    EXPECT_TRUE(model->segments().empty());
    EXPECT_EQ(model->duration(), 0.0);
    EXPECT_FALSE(model->player());

    std::vector<bool> loading;
    // Connected before loading starts, otherwise the change to true would be missed.
    QObject::connect(model.get(), &StudioEditorViewModel::isLoadingChanged,
        [&] { loading.push_back(model->isLoading()); });
    const auto lines
        = consoleLinesOf([&] { ASSERT_TRUE(test::loaded(*model, movie("clip.mov"))); });
    EXPECT_EQ(lines, (Lines { "📹 Loading video: clip.mov", "✅ Video loaded - Duration: 10.0s" }));
    EXPECT_EQ(loading, (std::vector<bool> { true, false }));
    EXPECT_EQ(model->duration(), 10.0);
    ASSERT_EQ(model->segments().size(), 1u);
    const auto& whole = model->segments()[0];
    EXPECT_TRUE(whole.isActive);
    EXPECT_EQ(whole.timeRange.start, MediaTime::zero());
    // 10 s at 600 units a second is 6000.
    EXPECT_EQ(whole.timeRange.end(), MediaTime(6000, 600));
    EXPECT_TRUE(model->player());
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(StudioModel, SplitsOnlyStrictlyInsideASegmentOnExactTimes)
{
    StudioEditorViewModel model;
    ASSERT_TRUE(test::loaded(model, movie("clip.mov")));
    // The cases run in order on one model, so each row's boundaries include the cuts made by the
    // rows before it.
    struct Case {
        double time;
        std::string line;
        std::vector<MediaTime> boundaries; // every segment's start, then the last end
    };
    const MediaTime end(6000, 600);
    // A segment is looked up from its start up to, but not including, its end: 0.0 and 4.0 find
    // one and fail the range check, while 10.0 and -1.0 find none. Times are rounded to whole
    // units before that check: 4.0004 * 600 = 2400.24 becomes 2400, the segment's start, and
    // 9.9995 * 600 = 5999.7 becomes 6000, its end. 7 s and one unit is 4201, a real cut.
    const Case cases[] = {
        { 4.0, "✂️ Split segment at 4.0s", { MediaTime::zero(), MediaTime(2400, 600), end } },
        // Its own start, also as the boundary with the segment before.
        { 4.0, "⚠️ Split time outside valid range",
            { MediaTime::zero(), MediaTime(2400, 600), end } },
        { 0.0, "⚠️ Split time outside valid range",
            { MediaTime::zero(), MediaTime(2400, 600), end } },
        { 10.0, "⚠️ No segment found at time 10.0",
            { MediaTime::zero(), MediaTime(2400, 600), end } },
        { -1.0, "⚠️ No segment found at time -1.0",
            { MediaTime::zero(), MediaTime(2400, 600), end } },
        // Inside by the seconds, but 1/600 s rounds it onto the segment's start or end.
        { 4.0004, "⚠️ Split time outside valid range",
            { MediaTime::zero(), MediaTime(2400, 600), end } },
        { 9.9995, "⚠️ Split time outside valid range",
            { MediaTime::zero(), MediaTime(2400, 600), end } },
        { 7.0 + 1.0 / 600, "✂️ Split segment at 7.001666666666667s",
            { MediaTime::zero(), MediaTime(2400, 600), MediaTime(4201, 600), end } },
        { 12.5 / 5, "✂️ Split segment at 2.5s",
            { MediaTime::zero(), MediaTime(1500, 600), MediaTime(2400, 600), MediaTime(4201, 600),
                end } },
    };
    for (const Case& c : cases) {
        // A copy, so that the identities from before the split can be compared with those after
        // it.
        const auto before = model.segments();
        EXPECT_EQ(consoleLinesOf([&] { model.splitSegment(c.time); }), Lines { c.line }) << c.time;
        std::vector<MediaTime> boundaries;
        for (const auto& segment : model.segments())
            boundaries.push_back(segment.timeRange.start);
        boundaries.push_back(model.segments().back().timeRange.end());
        EXPECT_EQ(boundaries, c.boundaries) << c.time;
        // The boundaries above hold only the starts and the last end, so this is what proves that
        // no gap or overlap lies between neighbours.
        for (std::size_t i = 0; i + 1 < model.segments().size(); ++i)
            EXPECT_EQ(model.segments()[i].timeRange.end(), model.segments()[i + 1].timeRange.start);
        if (c.line.starts_with("✂️")) {
            // The cut segment's halves are new; the others keep their identity.
            for (const auto& old : before) {
                if (old.startTime() <= c.time && c.time < old.endTime()) {
                    // Neither half may inherit the identity of the segment that was cut, so an id
                    // kept from before the split no longer matches anything.
                    for (const auto& now : model.segments())
                        EXPECT_NE(now.id, old.id);
                }
            }
        } else {
            // A refused split leaves the list equal to what it was, not just the boundaries.
            EXPECT_EQ(model.segments(), before) << c.time;
        }
    }

    // Toggles: by identity, with the index in the line; an unknown one does nothing.
    const Uuid second = model.segments()[1].id;
    EXPECT_EQ(consoleLinesOf([&] { model.toggleSegment(second); }),
        Lines { "🔄 Toggled segment 1 to Inactive" });
    EXPECT_FALSE(model.segments()[1].isActive);
    EXPECT_EQ(consoleLinesOf([&] { model.toggleSegment(Uuid::create()); }), Lines {});
    // An inactive segment splits into two inactive halves.
    model.splitSegment(3.0);
    // The cuts so far lie at 2.5, 4 and 7.0017 s, so 3.0 falls in segment 1, [2.5, 4). Its halves
    // take indexes 1 and 2, and the old segment 2 moves to 3.
    EXPECT_FALSE(model.segments()[1].isActive);
    EXPECT_FALSE(model.segments()[2].isActive);
    EXPECT_TRUE(model.segments()[0].isActive && model.segments()[3].isActive);
    // Each half has its own identity, so one can be switched on while the other stays off.
    EXPECT_EQ(consoleLinesOf([&] { model.toggleSegment(model.segments()[2].id); }),
        Lines { "🔄 Toggled segment 2 to Active" });
}

TEST_F(StudioModel, PlaysPausesSeeksAndActsOnTheListAfterDestroy)
{
    StudioEditorViewModel model;
    // Without a player nothing moves.
    model.seek(3.0);
    EXPECT_EQ(model.currentTime(), 0.0);
    EXPECT_EQ(consoleLinesOf([&] { model.togglePlayback(); }), Lines {});
    EXPECT_FALSE(model.isPlaying());

    ASSERT_TRUE(test::loaded(model, movie("clip.mov")));
    model.seek(3.25);
    // A seek sets the time at once and exactly; no wait for the player is needed.
    EXPECT_EQ(model.currentTime(), 3.25);
    EXPECT_EQ(consoleLinesOf([&] {
        model.togglePlayback();
        model.togglePlayback();
    }),
        (Lines { "▶️ Playing", "⏸️ Paused" }));
    EXPECT_FALSE(model.isPlaying());
    model.play();
    // The model has to be playing when it is destroyed, or the check of the flag afterwards would
    // prove nothing.
    ASSERT_TRUE(model.isPlaying());

    EXPECT_EQ(consoleLinesOf([&] {
        model.destroy();
        model.destroy();
    }),
        (Lines { "🗑️ Destroying StudioEditorViewModel", "✅ StudioEditorViewModel destroyed",
            "⚠️ Already destroyed" }));
    EXPECT_FALSE(model.player());
    EXPECT_TRUE(model.isPlaying()) << "destroy() leaves the flags as they were";
    // Playback may have moved the time past 3.25, so the value is read here instead of assumed.
    const double time = model.currentTime();
    // After destroy() these calls are ignored silently: even loadVideo() prints no loading line
    // and leaves isLoading() false.
    EXPECT_EQ(consoleLinesOf([&] {
        model.togglePlayback();
        model.seek(1.0);
        model.loadVideo(movie("clip.mov"));
    }),
        Lines {});
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(model.currentTime(), time);
    EXPECT_FALSE(model.isLoading());
    // Splits and toggles still act on the list.
    EXPECT_EQ(
        consoleLinesOf([&] { model.splitSegment(5.0); }), Lines { "✂️ Split segment at 5.0s" });
    // The list loaded before destroy() is still there: [0, 10) becomes [0, 5) and [5, 10).
    EXPECT_EQ(model.segments().size(), 2u);
    model.toggleSegment(model.segments()[0].id);
    EXPECT_FALSE(model.segments()[0].isActive);
}

TEST_F(StudioModel, TheTimeFollowsPlaybackAndPlayingEndsWithTheMovie)
{
    StudioEditorViewModel model;
    ASSERT_TRUE(test::loaded(model, movie("short.mov")));
    // The seek puts the time at 0.5, so only playback can carry it past 0.8 below.
    model.seek(0.5);
    model.play();
    // Split cuts where the playhead is while it moves, not at the last seek.
    ASSERT_TRUE(
        test::waitUntil([&] { return model.currentTime() > 0.8; }, std::chrono::seconds(20)))
        << model.currentTime();
    // Nothing has called pause() yet, so the flag can only drop because the movie ran out.
    ASSERT_TRUE(test::waitUntil([&] { return !model.isPlaying(); }, std::chrono::seconds(30)))
        << "playing ends with the movie";
    // The last time reported may fall a little short of the 2 s end, but must not pass it.
    EXPECT_GT(model.currentTime(), 1.8);
    EXPECT_LE(model.currentTime(), 2.0);
    model.pause();
    // Half a second back gives a time between 1.3 and 1.5, well inside the segment; a split at 2.0
    // itself would find no segment.
    model.splitSegment(model.currentTime() - 0.5);
    ASSERT_EQ(model.segments().size(), 2u);
    EXPECT_GT(model.segments()[0].endTime(), 1.3);
}

TEST_F(StudioModel, AMovieThatCannotBeLoadedShowsWhyInsteadOfAnEmptyPlayer)
{
    test::TempDir dir;
    std::ofstream(dir / "broken.mov") << "not a movie at all";
    std::filesystem::create_directory(dir / "folder.mov");
    // A file that is no movie, a folder and a path with nothing there, each on a fresh model so
    // that no error carries over.
    for (const char* name : { "broken.mov", "folder.mov", "missing.mov" }) {
        StudioEditorViewModel model;
        std::vector<bool> loading;
        QObject::connect(&model, &StudioEditorViewModel::isLoadingChanged,
            [&] { loading.push_back(model.isLoading()); });
        // loaded() returning true means here that loading has ended, not that it succeeded.
        const auto lines = consoleLinesOf([&] { ASSERT_TRUE(test::loaded(model, dir / name)); });
        // The failure prints no line of its own; the reason is found only in errorMessage().
        EXPECT_EQ(lines, Lines { std::string("📹 Loading video: ") + name }) << name;
        EXPECT_EQ(loading, (std::vector<bool> { true, false })) << name;
        EXPECT_FALSE(model.player()) << name;
        ASSERT_TRUE(model.errorMessage()) << name;
        EXPECT_FALSE(model.errorMessage()->empty()) << name;
        EXPECT_EQ(model.duration(), 0.0);
        EXPECT_TRUE(model.segments().empty());
        // Nothing to play, seek or export.
        model.play();
        EXPECT_FALSE(model.isPlaying());
    }
}
