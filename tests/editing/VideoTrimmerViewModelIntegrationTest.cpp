// The trimmer model on real movies made by the ffmpeg program: loading once and in order, the
// waveform against ffmpeg's own decode, the metadata beside the movie (also one whose background
// image lies on the web), cuts, zoom edits bounded
// by the movie, coalesced and superseded seeks on a clock the test moves, the player rebuild
// after 400 seeks and the built-in trimming flows.

#include "editing/VideoTrimmerViewModel.h"
#include "editing/WaveformGenerator.h"

#include "ManualScheduler.h"
#include "MovieFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

using namespace qv;
using platform::MediaError;
using platform::MediaTime;
using qv::test::waitUntil;

namespace {

struct Loaded {
    std::unique_ptr<VideoTrimmerViewModel> model;
    std::vector<std::optional<MediaError>> answers;
};

class TrimmerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new qv::test::TempDir;
        ASSERT_TRUE(qv::test::makeIndexMovie(*dir / "index.mov"));
        qv::test::IndexMovieOptions longer;
        longer.seconds = 60;
        longer.fps = 5;
        longer.audio = false;
        ASSERT_TRUE(qv::test::makeIndexMovie(*dir / "sixty.mov", longer));
    }
    static void TearDownTestSuite() { delete dir; }

    // A model with `file` loaded; waits for the answer (and for the waveform when it loaded).
    std::unique_ptr<VideoTrimmerViewModel> load(const std::filesystem::path& file,
        std::shared_ptr<EditorScheduler> scheduler = EditorScheduler::mainQueue())
    {
        auto model = std::make_unique<VideoTrimmerViewModel>(scheduler);
        auto answers = std::make_shared<std::vector<std::optional<MediaError>>>();
        model->loadVideo(file, [answers](std::optional<MediaError> e) { answers->push_back(e); });
        EXPECT_TRUE(waitUntil([&] { return !answers->empty(); }, std::chrono::seconds(20)));
        if (!answers->empty() && !answers->front()) {
            EXPECT_TRUE(waitUntil([&] { return !model->waveformSamples().empty(); }));
        }
        m_answers = answers;
        return model;
    }

    // Seeks the model's player exactly and waits until it landed.
    static void playerTo(VideoTrimmerViewModel& model, double t)
    {
        model.seek(t, true);
        ASSERT_TRUE(waitUntil([&] {
            return model.playerView().player()->currentTime() == MediaTime::fromSeconds(t, 600);
        }));
    }

    static qv::test::TempDir* dir;
    std::shared_ptr<std::vector<std::optional<MediaError>>> m_answers;
};

qv::test::TempDir* TrimmerTest::dir = nullptr;

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

size_t countOf(const std::vector<std::string>& all, const std::string& line)
{
    return std::count(all.begin(), all.end(), line);
}

} // namespace

TEST_F(TrimmerTest, LoadsOnceInOrderThenPublishesWaveformAndMetadata)
{
    const auto folder = *dir / "plain";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(*dir / "index.mov", folder / "Recording.mov");
    RecordingMetadata stored(10, { 360, 48 }, 30);
    stored.zoomSegments = { ZoomSegment(1, 2), ZoomSegment(3, 4), ZoomSegment(5, 6) };
    for (int i = 0; i < 5; ++i)
        stored.cursorClicks.emplace_back(
            i + 0.5, platform::Point { 0.5, 0.5 }, ClickType::rightClick);
    stored.cursorPositions = { CursorPosition(2.5, { 0.25, 0.75 }) };
    {
        std::ofstream(folder / "Recording.metadata.json") << stored.encodedJson();
    }

    testing::internal::CaptureStdout();
    auto model = load(folder / "Recording.mov");
    ASSERT_TRUE(waitUntil([&] { return model->metadata() != nullptr; }));
    // A time jump after readiness initialises nothing again.
    playerTo(*model, 3.0);
    QCoreApplication::processEvents();
    const auto out = lines(testing::internal::GetCapturedStdout());

    EXPECT_EQ(*m_answers, std::vector<std::optional<MediaError>> { std::nullopt });
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(countOf(out, "✅ Video is ready. Initializing UI."), 1u);
    EXPECT_TRUE(model->hasTimeObserver());
    EXPECT_FALSE(model->isGeneratingWaveform());
    EXPECT_EQ(model->waveformSamples().size(), 500u);
    EXPECT_EQ(model->zoomSegmentList(), stored.zoomSegments);
    EXPECT_EQ(countOf(out, "📍 Loaded 1 cursor positions spanning 2.50s to 2.50s"), 1u);
    EXPECT_EQ(countOf(out, "🖱️ Loaded 5 click events"), 1u);
    EXPECT_EQ(countOf(out, "   Click 3: rightClick at 2.50s"), 1u);
    EXPECT_EQ(countOf(out, "   Click 4: rightClick at 3.50s"), 0u);
    EXPECT_EQ(countOf(out, "🔍 Loaded 3 zoom segments"), 1u);
    model->cleanup();
    EXPECT_FALSE(model->playerView().player());
}

// A background image that is no local file (here on the web) does not keep the metadata file
// from loading: the zoom segments come, and the image's URL is kept as it was written.
TEST_F(TrimmerTest, AMetadataFileWhoseBackgroundImageIsOnTheWebLoads)
{
    const auto folder = *dir / "web-backdrop";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(*dir / "index.mov", folder / "Recording.mov");
    RecordingMetadata stored(10, { 360, 48 }, 30);
    stored.zoomSegments = { ZoomSegment(1, 2), ZoomSegment(3, 4) };
    const auto web = Url::parse("https://example.com/backdrops/dunes.png?w=1920");
    ASSERT_TRUE(web);
    stored.backgroundSettings = BackgroundSettings(StudioBackgroundType::image, {}, {}, web);
    {
        std::ofstream(folder / "Recording.metadata.json") << stored.encodedJson();
    }

    auto model = load(folder / "Recording.mov");
    ASSERT_TRUE(waitUntil([&] { return model->metadata() != nullptr; }));
    EXPECT_EQ(model->zoomSegmentList(), stored.zoomSegments);
    ASSERT_TRUE(model->metadata()->backgroundSettings);
    EXPECT_EQ(model->metadata()->backgroundSettings->imageURL, web);
    EXPECT_NE(model->metadata()->encodedJson().find(
                  R"("imageURL": "https:\/\/example.com\/backdrops\/dunes.png?w=1920")"),
        std::string::npos)
        << "written back as it was read";
    model->cleanup();
}

TEST_F(TrimmerTest, ACorruptMovieFailsWithThePlayersErrorAndStaysLoading)
{
    const auto corrupt = *dir / "corrupt.mov";
    {
        std::ofstream out(corrupt, std::ios::binary);
        for (int i = 0; i < 5000; ++i)
            out.put(static_cast<char>(i * 31));
    }
    testing::internal::CaptureStdout();
    auto model = load(corrupt);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(m_answers->size(), 1u);
    ASSERT_TRUE(m_answers->front());
    EXPECT_EQ(m_answers->front()->domain, "FFmpeg");
    EXPECT_NE(out.find("❌ Player item failed: " + m_answers->front()->message), std::string::npos);
    EXPECT_TRUE(model->isLoading());
    EXPECT_FALSE(model->hasTimeObserver());

    auto none = std::make_unique<VideoTrimmerViewModel>();
    std::optional<MediaError> answer;
    none->loadVideo({}, [&](std::optional<MediaError> e) { answer = e; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (MediaError { "VideoTrimmer", -1, "Failed to load asset" }));
}

TEST_F(TrimmerTest, WaveformMatchesASinglePassOfFfmpegsDecode)
{
    // Loudness rising within every second, audio cut short, silence and no audio at all.
    struct Case {
        const char* name;
        std::string audio; // lavfi source; empty: no audio track
        double videoSeconds;
        size_t n;
    };
    const Case cases[] = {
        { "ramps", "aevalsrc=sin(440*2*PI*t)*(0.1+0.9*mod(t\\,1)):s=44100:d=9", 9, 450 },
        { "short audio", "aevalsrc=sin(300*2*PI*t)*0.5:s=48000:d=2", 6, 300 },
        { "silence", "anullsrc=r=48000:cl=mono,atrim=duration=3", 3, 200 },
        { "no audio", "", 3, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = *dir / (std::string(c.name) + ".mov");
        std::vector<std::string> args = { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "color=c=gray:s=64x64:r=10:d=" + std::to_string(c.videoSeconds) };
        if (!c.audio.empty())
            args.insert(args.end(), { "-f", "lavfi", "-i", c.audio, "-c:a", "aac" });
        args.insert(args.end(), { "-c:v", "libx264", file.string() });
        ASSERT_EQ(qv::test::runProgram(args).exitCode, 0);

        auto asset = platform::Asset::make(file);
        const double duration = std::get<platform::AssetInfo>(asset->load()).duration.seconds();
        const auto values = WaveformGenerator::generateWaveform(*asset, duration, 4);
        ASSERT_EQ(values.size(), c.n);
        if (c.audio.empty() || std::string(c.name) == "silence") {
            EXPECT_EQ(std::count(values.begin(), values.end(), 0.0f), static_cast<long>(c.n));
            continue;
        }
        // The same buckets over ffmpeg's own mono decode at the track's rate.
        const int rate = std::get<platform::AssetInfo>(asset->load()).audioSampleRate;
        auto pcm = qv::test::runProgram({ "ffmpeg", "-v", "error", "-i", file.string(), "-vn",
            "-ac", "1", "-f", "s16le", "-" });
        const auto* samples = reinterpret_cast<const int16_t*>(pcm.output.data());
        const size_t count = pcm.output.size() / 2;
        const int64_t total = std::max<int64_t>(1, std::floor(rate * duration));
        const int64_t per = std::max<int64_t>(1, total / static_cast<int64_t>(c.n));
        std::vector<double> sums(c.n), counts(c.n);
        for (size_t j = 0; j < count; ++j) {
            const size_t b = std::min<size_t>(c.n - 1, j / per);
            sums[b] += std::abs(int(samples[j])) / 32767.0;
            counts[b] += 1;
        }
        double peak = 0;
        for (size_t b = 0; b < c.n; ++b)
            peak = std::max(peak, counts[b] ? sums[b] / counts[b] : 0);
        for (size_t b = 0; b < c.n; ++b) {
            const double expected = counts[b] ? sums[b] / counts[b] / peak : 0;
            ASSERT_NEAR(values[b], expected, 0.01) << "bucket " << b;
        }
        if (std::string(c.name) == "short audio") {
            EXPECT_EQ(values.back(), 0.0f); // the audio ends before the video
        }
    }
}

TEST_F(TrimmerTest, CutsSplitTheWholeRecordingKeepMarksAndRefuseBoundaries)
{
    auto model = load(*dir / "index.mov");
    testing::internal::CaptureStdout();
    // A refused cut before any split leaves the list as it was: empty.
    playerTo(*model, 0.0);
    model->addCutAtCurrentTime();
    EXPECT_TRUE(model->segments().empty());
    // Split before cut mode was ever entered: the first cut starts from the whole recording.
    playerTo(*model, 3.0);
    model->addCutAtCurrentTime();
    ASSERT_EQ(model->segments().size(), 2u);
    EXPECT_DOUBLE_EQ(model->segments()[0].endTimeInSeconds(), 3.0);
    EXPECT_NEAR(model->segments()[1].endTimeInSeconds(), 10.0, 0.05);
    // Again at the same time: on a boundary, refused rather than making an empty part.
    model->addCutAtCurrentTime();
    EXPECT_EQ(model->segments().size(), 2u);
    // A cut inside a marked segment keeps the mark in both parts.
    model->toggleSegmentDeletion(model->segments()[1]);
    playerTo(*model, 6.0);
    model->addCutAtCurrentTime();
    ASSERT_EQ(model->segments().size(), 3u);
    EXPECT_TRUE(model->segments()[1].isMarkedForDeletion);
    EXPECT_TRUE(model->segments()[2].isMarkedForDeletion);
    model->toggleSegment(model->segments()[2].id());
    playerTo(*model, 0.0);
    model->addCutAtCurrentTime();
    const auto out = lines(testing::internal::GetCapturedStdout());

    EXPECT_EQ(out,
        (std::vector<std::string> { "⚠️ Invalid cut time",
            "✂️ Cut added at 3.0s - now have 2 segments", "⚠️ Invalid cut time",
            "🗑️ Marked segment 2 for deletion",
            "✂️ Cut added at 6.0s - now have 3 segments", "🔄 Toggled segment 2 to Active",
            "⚠️ Invalid cut time" }));
    EXPECT_NEAR(model->totalActiveDuration(), 3.0 + model->segments()[2].durationInSeconds(), 1e-9);
    // Cut mode keeps the list the cuts made.
    model->toggleCutMode();
    EXPECT_EQ(model->segments().size(), 3u);

    // A tolerant seek, as the zoom inspector's, to a time between two pictures (at 30 fps): the
    // player lands on a picture near it, and the cut goes where the playhead and readout show.
    model->seek(7.25);
    const auto player = model->playerView().player();
    ASSERT_TRUE(waitUntil([&] {
        const double landed = player->currentTime().seconds();
        return landed != 7.25 && std::abs(landed - 7.25) <= 0.1;
    }));
    ASSERT_EQ(model->editorCurrentTime(), 7.25);
    model->addCutAtCurrentTime();
    ASSERT_EQ(model->segments().size(), 4u);
    EXPECT_EQ(model->segments()[2].endTime, MediaTime::fromSeconds(7.25));
    EXPECT_EQ(model->segments()[3].startTime, MediaTime::fromSeconds(7.25));
}

TEST_F(TrimmerTest, ZoomSegmentEditsAreBoundedByTheMovie)
{
    auto model = load(*dir / "sixty.mov");
    struct Case {
        const char* name;
        double at, duration, level;
        double start, end, storedLevel;
    };
    const Case adds[] = {
        { "before the start", -2, 3, 2, 0, 3, 2 },
        { "limited to the end", 59, 3, 2, 59, 60, 2 },
        { "too short at the end", 59.8, 3, 2, 59.8, 60.3, 2 },
        { "after the end", 70, 3, 2, 70, 70.5, 2 },
        { "level above 3", 10, 3, 5, 10, 13, 3 },
    };
    for (const Case& c : adds) {
        SCOPED_TRACE(c.name);
        model->setZoomSegments({});
        model->addZoomSegment(c.at, c.duration, c.level);
        ASSERT_EQ(model->zoomSegmentList().size(), 1u);
        const ZoomSegment& s = model->zoomSegmentList().front();
        EXPECT_NEAR(s.startTime, c.start, 1e-9);
        EXPECT_NEAR(s.endTime, c.end, 1e-9);
        EXPECT_EQ(s.zoomLevel, c.storedLevel);
        EXPECT_TRUE(s.followCursor);
        EXPECT_FALSE(s.focusPoint); // no cursor samples
    }

    model->setZoomSegments({});
    model->addZoomSegment(10, 3);
    const Uuid id = model->zoomSegmentList().front().id;
    struct Move {
        const char* name;
        void (VideoTrimmerViewModel::*op)(const Uuid&, double);
        double to, start, end;
    };
    const Move moves[] = {
        { "move near the end", &VideoTrimmerViewModel::moveSegment, 58.5, 57, 60 },
        { "move before 0", &VideoTrimmerViewModel::moveSegment, -1, 0, 3 },
        { "start past the end", &VideoTrimmerViewModel::resizeSegmentStart, 5, 2.5, 3 },
        { "start before 0", &VideoTrimmerViewModel::resizeSegmentStart, -1, 0, 3 },
        { "end before the start", &VideoTrimmerViewModel::resizeSegmentEnd, -4, 0, 0.5 },
        { "end past the movie", &VideoTrimmerViewModel::resizeSegmentEnd, 90, 0, 60 },
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        (model.get()->*m.op)(id, m.to);
        EXPECT_NEAR(model->zoomSegmentList().front().startTime, m.start, 1e-9);
        EXPECT_NEAR(model->zoomSegmentList().front().endTime, m.end, 1e-9);
    }
    // A segment longer than the movie moves to cover it.
    ZoomSegment longer = model->zoomSegmentList().front();
    longer.endTime = 70;
    model->updateZoomSegment(longer);
    model->moveSegment(id, 5);
    EXPECT_EQ(model->zoomSegmentList().front().startTime, 0);
    EXPECT_EQ(model->zoomSegmentList().front().endTime, 60);
}

TEST_F(TrimmerTest, SeeksAreThrottledCoalescedAndOnlyTheLatestExactOneUpdates)
{
    auto clock = std::make_shared<qv::test::ManualScheduler>();
    auto model = load(*dir / "index.mov", clock);
    auto player = model->playerView().player();
    clock->advance(1); // a quiet second

    // Clamping: below 0, not a number and past the end.
    model->seek(-5);
    EXPECT_EQ(model->currentTime(), 0);
    model->seek(std::nan(""));
    EXPECT_EQ(model->playbackClock().currentTime(), 0);
    model->seek(12);
    EXPECT_NEAR(model->currentTime(), 10, 0.05);

    // Twenty throttled requests: one hand-over at once with the latest, then at most one more.
    clock->advance(1);
    const auto countBefore = model->seekCount();
    for (int i = 0; i < 20; ++i) {
        model->seek(1 + i * 0.1, false, true);
        if (i == 4)
            clock->advance(0); // the next turn of the loop
    }
    EXPECT_EQ(model->seekCount(), countBefore + 1);
    EXPECT_NEAR(player->currentTime().seconds(), 1.4, 1e-3);
    EXPECT_NEAR(clock->nextDue() - model->lastSeekIssuedAt(), 1.0 / 30, 1e-9);
    clock->advance(1.0 / 30);
    EXPECT_EQ(model->seekCount(), countBefore + 2);
    EXPECT_NEAR(player->currentTime().seconds(), 2.9, 1e-3);
    EXPECT_EQ(clock->waiting(), 0u);

    // An exact seek overtaken before it lands changes neither the clock nor the time.
    std::vector<double> published;
    QObject::connect(&model->playbackClock(), &EditorPlaybackClock::currentTimeChanged,
        [&](double t) { published.push_back(t); });
    model->seek(7.3, true);
    model->seek(4.2, true);
    ASSERT_TRUE(waitUntil([&] { return published.size() >= 3; }));
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published[0], 7.3);
    EXPECT_EQ(published[1], 4.2);
    EXPECT_NEAR(model->currentTime(), 4.2, 1e-3);
    EXPECT_NEAR(model->playbackClock().currentTime(), 4.2, 1e-3);

    // A drag on a playing player: paused, the clock follows each step, one exact seek at the end.
    player->play();
    EXPECT_TRUE(model->beginScrubbing(2));
    EXPECT_EQ(player->rate(), 0);
    const double timeBefore = model->currentTime();
    const auto seeksBefore = model->seekCount();
    for (int step = 0; step <= 50; ++step) {
        model->updateScrubbing(2 + step * 0.06);
        EXPECT_NEAR(model->playbackClock().currentTime(), 2 + step * 0.06, 1e-9);
        clock->advance(0.01);
    }
    EXPECT_EQ(model->currentTime(), timeBefore); // drag steps move only the clock
    EXPECT_LE(model->seekCount() - seeksBefore, 17); // at most one per 1/30 s over 0.51 s
    model->endScrubbing(5);
    EXPECT_FALSE(model->isScrubbing());
    EXPECT_EQ(model->currentTime(), 5);
    ASSERT_TRUE(waitUntil([&] { return player->currentTime().seconds() == 5; }));
    EXPECT_EQ(player->rate(), 0);
}

TEST_F(TrimmerTest, FourHundredSeeksRebuildThePlayerAndAFailingRebuildKeepsTheOldOne)
{
    auto clock = std::make_shared<qv::test::ManualScheduler>();
    const auto file = *dir / "rebuild.mov";
    std::filesystem::copy_file(*dir / "index.mov", file);
    auto model = load(file, clock);
    auto first = model->playerView().player();
    for (int i = 0; i < 399; ++i)
        model->seek(1 + i * 0.01);
    EXPECT_FALSE(model->hasDeferredRefresh());
    model->seek(12.5);
    EXPECT_TRUE(model->hasDeferredRefresh());
    clock->advance(0.2);
    model->seek(12.5); // postpones the check
    clock->advance(0.2);
    EXPECT_EQ(model->playerView().player(), first);
    // The refresh restores to where the old player stands: once its last seek has landed (a
    // loaded machine can be late), at the movie's end.
    ASSERT_TRUE(waitUntil([&] { return first->currentTime().seconds() >= 10.0; }))
        << first->currentTime().seconds();

    testing::internal::CaptureStdout();
    clock->advance(0.1);
    EXPECT_EQ(model->seekCount(), 0);
    const bool swapped = waitUntil([&] { return model->playerView().player() != first; });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(swapped);
    // Said once the new player has taken the old one's place, with where it restores to.
    EXPECT_NE(out.find("🔄 Refreshed player after 400 seeks (restoring to "), std::string::npos)
        << out;
    auto second = model->playerView().player();
    ASSERT_TRUE(waitUntil([&] { return second->currentTime().seconds() > 9.8; }))
        << second->currentTime().seconds();
    EXPECT_TRUE(model->hasTimeObserver());

    // The movie breaks; the rebuilt item fails and the working player stays.
    for (int i = 0; i < 400; ++i)
        model->seek(2);
    std::filesystem::resize_file(file, 100);
    testing::internal::CaptureStdout();
    clock->advance(0.3);
    ASSERT_TRUE(waitUntil([&] { return !model->isRebuildingPlayer(); }));
    const std::string failed = testing::internal::GetCapturedStdout();
    EXPECT_NE(failed.find("❌ Player item failed: "), std::string::npos) << failed;
    EXPECT_EQ(failed.find("🔄 Refreshed"), std::string::npos) << "no rebuild took place";
    EXPECT_EQ(model->playerView().player(), second);
}

TEST_F(TrimmerTest, BuiltInTrimmingAnswersOnceAndTheAutomaticFlowClosesTheWindow)
{
    struct Window : TrimmerWindow {
        int closes = 0;
        void close() override { ++closes; }
    } window;
    auto model = load(*dir / "index.mov");
    model->setWindow(&window);
    std::vector<std::string> events;
    model->setExportSuccessHandler([&](const std::filesystem::path& url) {
        events.push_back("posted " + url.filename().string());
    });
    int exports = 0;
    model->setTrimmedExporter([&](VideoTrimmerViewModel& m, auto completion) {
        ++exports;
        EXPECT_EQ(m.playerItem()->reversePlaybackEndTime(), MediaTime::fromSeconds(1, 600));
        completion(std::filesystem::path("/tmp/out (Cropped in x).mov"));
    });
    auto& view = model->playerView();

    std::vector<bool> answers;
    model->beginTrimming([&](bool ok) { answers.push_back(ok); });
    EXPECT_TRUE(model->isTrimming());
    view.finishTrimming(platform::PlayerView::TrimResult::cancelButton);
    model->beginTrimming([&](bool ok) { answers.push_back(ok); });
    view.finishTrimming(platform::PlayerView::TrimResult::okButton, MediaTime::fromSeconds(1, 600),
        MediaTime::fromSeconds(3, 600));
    EXPECT_EQ(answers, (std::vector<bool> { false, true }));
    EXPECT_FALSE(model->isTrimming());
    EXPECT_EQ(exports, 1);

    // The automatic flow: posted first, the window closes 0.3 s later.
    testing::internal::CaptureStdout();
    model->autoStartTrimming();
    view.finishTrimming(platform::PlayerView::TrimResult::okButton, MediaTime::fromSeconds(1, 600),
        MediaTime::fromSeconds(3, 600));
    ASSERT_TRUE(waitUntil([&] { return window.closes == 1; }));
    const auto out = lines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(events, std::vector<std::string> { "posted out (Cropped in x).mov" });
    EXPECT_EQ(countOf(out, "📝 Trimming completed with result: OK"), 1u);
    EXPECT_EQ(
        countOf(out, "Trimmed video exported successfully to: /tmp/out (Cropped in x).mov"), 1u);
}

TEST_F(TrimmerTest, TheCameraFileMustLieInsideTheMoviesFolder)
{
    const auto folder = *dir / "package";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(*dir / "index.mov", folder / "screen.mov");
    std::ofstream(folder / "camera.mov") << "x";
    std::ofstream(*dir / "outside.mov") << "x";
    auto model = load(folder / "screen.mov");
    model->setCameraURL(folder / "camera.mov");
    EXPECT_EQ(model->cameraURL(), std::filesystem::canonical(folder / "camera.mov"));
    model->setCameraURL(folder / ".." / "outside.mov");
    EXPECT_FALSE(model->cameraURL());
}
