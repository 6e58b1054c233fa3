// The trimmer's exports acting on its model: the entry checks that answer before the call
// returns, the names beside the source (or beside the package whose screen movie it is), the
// metadata the edited export completes, the model's export state from start to end, a cancel that
// really stops an export, and turned movies exported upright.

#include "ExportTestMedia.h"
#include "MovieFixtures.h"
#include "export/VideoTrimmerExports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <tuple>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Red, green, blue and white, a second each, with a tone.
std::filesystem::path colourClip(
    const test::TempDir& dir, const std::string& name, bool sound = true)
{
    const auto file = dir / name;
    std::vector<std::string> args { "-f", "lavfi", "-i",
        "nullsrc=s=320x180:r=60:d=4,format=gbrp,"
        "geq=r='255*(lt(T,1)+gte(T,3))':g='255*(gte(T,1)*lt(T,2)+gte(T,3))':b='255*gte(T,2)'" };
    if (sound)
        args.insert(args.end(),
            { "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000", "-map", "0:v", "-map",
                "1:a", "-c:a", "aac" });
    args.insert(args.end(),
        { "-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "60", file.string() });
    EXPECT_TRUE(test::makeFixture(args)) << name;
    return file;
}

// Loads `file` into the model as the trimmer window does; waits for the answer and for the
// waveform that loading starts, so nothing of the load lands during an export.
void load(VideoTrimmerViewModel& model, const std::filesystem::path& file, bool sound = true)
{
    std::optional<std::optional<platform::MediaError>> answer;
    model.loadVideo(file, [&](std::optional<platform::MediaError> e) { answer = e; });
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }, 30s));
    ASSERT_FALSE(answer->has_value()) << answer->value().message;
    if (sound)
        ASSERT_TRUE(test::waitUntil([&] { return !model.waveformSamples().empty(); }, 30s));
    else
        ASSERT_TRUE(test::waitUntil([&] { return !model.isGeneratingWaveform(); }, 30s));
}

VideoSegment segment(double start, double end, bool deleted = false)
{
    return VideoSegment(platform::MediaTime::fromSeconds(start, 600),
        platform::MediaTime::fromSeconds(end, 600), deleted);
}

std::chrono::system_clock::time_point localTime(int year, int month, int day, int h, int m, int s)
{
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::string errorOf(const ExportResult& result)
{
    return std::holds_alternative<ExportError>(result) ? std::get<ExportError>(result).message : "";
}

ExportResult waitFor(std::optional<ExportResult>& result)
{
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 300s));
    return result.value_or(ExportResult(ExportError::media("no result")));
}

} // namespace

TEST(VideoTrimmerExports, NamesTheFilesBesideTheSource)
{
    const auto at = localTime(2025, 3, 3, 14, 5, 9);
    EXPECT_EQ(VideoTrimmerExports::editedFile("/r/Demo.mov", at),
        "/r/Demo (Edited 2025-03-03 14.05.09).mp4");
    EXPECT_EQ(VideoTrimmerExports::mergedFile("/r/clip.MOV", at),
        "/r/clip (Merged 2025-03-03 14.05.09).mov");
    EXPECT_EQ(VideoTrimmerExports::croppedFile("/r/clip.m4v", at),
        "/r/clip (Cropped in 2025-03-03 14.05.09).m4v");
    EXPECT_EQ(VideoTrimmerExports::partFile("/r/a.b/clip.MP4", 3), "/r/a.b/clip - Part 3.mp4");
    // A package's screen movie: beside the package, after it (a dot in its name stays).
    const std::filesystem::path screen = "/r/Recording-2026-12-16-12-18-27 v1.2/.screen.mov";
    EXPECT_EQ(VideoTrimmerExports::editedFile(screen, at),
        "/r/Recording-2026-12-16-12-18-27 v1.2 (Edited 2025-03-03 14.05.09).mp4");
    EXPECT_EQ(VideoTrimmerExports::mergedFile(screen, at),
        "/r/Recording-2026-12-16-12-18-27 v1.2 (Merged 2025-03-03 14.05.09).mov");
    EXPECT_EQ(VideoTrimmerExports::croppedFile(screen, at),
        "/r/Recording-2026-12-16-12-18-27 v1.2 (Cropped in 2025-03-03 14.05.09).mov");
    EXPECT_EQ(VideoTrimmerExports::partFile(screen, 2),
        "/r/Recording-2026-12-16-12-18-27 v1.2 - Part 2.mov");
    // Only that name: another hidden movie keeps its folder.
    EXPECT_EQ(VideoTrimmerExports::partFile("/r/p/.camera.mov", 1), "/r/p/.camera - Part 1.mov");
    // What the file manager shows for each: the package, or the movie itself.
    EXPECT_EQ(VideoTrimmerExports::recordingItem(screen), screen.parent_path());
    EXPECT_EQ(VideoTrimmerExports::recordingItem("/r/p/.camera.mov"), "/r/p/.camera.mov");
    EXPECT_EQ(VideoTrimmerExports::recordingItem("/r/Demo.mov"), "/r/Demo.mov");
}

TEST(VideoTrimmerExports, RefuseBeforeReturningWhenSomethingIsMissing)
{
    VideoTrimmerViewModel model;
    std::vector<ExportError> errors;
    auto keep = [&](auto result) { errors.push_back(std::get<ExportError>(result)); };
    VideoTrimmerExports::exportAdvancedVideo(model, {}, keep);
    VideoTrimmerExports::exportMergedVideo(model, {}, keep);
    VideoTrimmerExports::exportTrimmedVideo(model, keep);
    VideoTrimmerExports::exportSegments(model, keep);
    // A movie but no kept segment.
    test::TempDir dir;
    load(model, colourClip(dir, "clip.mov"));
    model.setSegments({ segment(0, 1, true) });
    VideoTrimmerExports::exportMergedVideo(model, {}, keep);
    VideoTrimmerExports::exportSegments(model, keep);

    const std::vector<std::pair<int, std::string>> expected { { -1, "No video loaded" },
        { -5, "Missing video data" }, { -2, "Missing required data" }, { -5, "Missing video data" },
        { -6, "No active segments to export" }, { -6, "No segments to export" } };
    ASSERT_EQ(errors.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(errors[i].domain, "VideoTrimmer");
        EXPECT_EQ(errors[i].code, expected[i].first);
        EXPECT_EQ(errors[i].message, expected[i].second);
    }
    EXPECT_FALSE(model.isExporting());
    EXPECT_FALSE(model.runningExport());
}

TEST(VideoTrimmerExports, EditedExportCompletesTheMetadataAndResetsTheModelAtTheEnd)
{
    test::TempDir dir;
    VideoTrimmerViewModel model;
    load(model, colourClip(dir, "Demo.mov"));
    // A recording whose only zoom is a recorded click: its keyframe is centred with y flipped.
    RecordingMetadata recorded(4, { 320, 180 }, 30);
    ZoomEvent event;
    event.timestamp = 1;
    event.position = { 0.2, 0.3 };
    event.level = 2;
    event.duration = 0.4;
    recorded.zoomEvents = { event };
    model.setMetadata(recorded);
    std::vector<double> progress;
    QObject::connect(&model, &VideoTrimmerViewModel::exportProgressChanged,
        [&] { progress.push_back(model.exportProgress()); });
    std::optional<ExportResult> result;
    VideoTrimmerExports::exportAdvancedVideo(model, {}, [&](ExportResult r) {
        EXPECT_FALSE(model.isExporting()); // reset before the caller hears
        result = r;
    });
    EXPECT_TRUE(model.isExporting());
    ASSERT_EQ(model.metadataValue()->zoomKeyframes.size(), 1u);
    EXPECT_DOUBLE_EQ(model.metadataValue()->zoomKeyframes[0].center.y, 0.7);
    EXPECT_DOUBLE_EQ(model.metadataValue()->zoomKeyframes[0].easeIn, 0.4);
    EXPECT_DOUBLE_EQ(model.metadataValue()->zoomKeyframes[0].easeOut, 0.4);

    const auto out = waitFor(result);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(out)) << errorOf(out);
    const auto file = std::get<std::filesystem::path>(out);
    EXPECT_EQ(file.parent_path(), dir.path());
    EXPECT_EQ(file.filename().string().rfind("Demo (Edited ", 0), 0u) << file;
    EXPECT_EQ(file.extension(), ".mp4");
    EXPECT_EQ(test::streamsOf(test::probeMovie(file), "video").size(), 1u);
    EXPECT_DOUBLE_EQ(model.exportProgress(), 1.0);
    EXPECT_FALSE(model.runningExport());
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 0.0);

    // Without metadata the model gets one: the player's length, the track's size, 60 fps.
    model.setMetadata(std::nullopt);
    model.setZoomKeyframes({ ZoomKeyframe(1, { 0.5, 0.5 }, 2) });
    model.setBackgroundEnabled(true);
    result.reset();
    VideoTrimmerExports::exportAdvancedVideo(
        model, { .verticalStack = true }, [&](ExportResult r) { result = r; });
    ASSERT_TRUE(model.metadataValue());
    EXPECT_EQ(model.metadataValue()->frameRate, 60);
    EXPECT_NEAR(model.metadataValue()->duration, 4.0, 0.02);
    EXPECT_EQ(model.metadataValue()->resolution, (platform::Size { 320, 180 }));
    EXPECT_EQ(model.metadataValue()->zoomKeyframes, model.zoomKeyframes());
    const auto second = waitFor(result);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(second)) << errorOf(second);
    // The vertical stack asks for a portrait frame even with the original ratio chosen.
    const auto video
        = test::streamsOf(test::probeMovie(std::get<std::filesystem::path>(second)), "video");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]["width"], 320);
    EXPECT_EQ(video[0]["height"], 568);
}

// The preview keeps its own cursor samples: its request has everything else of the metadata.
TEST(VideoTrimmerExports, TheEditedRequestLeavesOutOnlyTheCursorSamplesWhenAsked)
{
    VideoTrimmerViewModel model;
    RecordingMetadata recorded = RecordingMetadata::sample();
    recorded.cursorPositions
        = { CursorPosition(0.5, { 0.2, 0.3 }), CursorPosition(1, { 0.4, 0.5 }) };
    model.setMetadata(recorded);
    // Keyframes of its own: those made from the zoom events get new identifiers on each request.
    model.setZoomKeyframes({ ZoomKeyframe(1, { 0.5, 0.5 }, 2) });
    const auto whole = VideoTrimmerExports::editedRequest(model, {});
    auto without = VideoTrimmerExports::editedRequest(model, {}, /*withCursorSamples=*/false);
    ASSERT_TRUE(whole.metadata && without.metadata);
    EXPECT_EQ(whole.metadata->cursorPositions, recorded.cursorPositions);
    EXPECT_TRUE(without.metadata->cursorPositions.empty());
    without.metadata->cursorPositions = whole.metadata->cursorPositions;
    EXPECT_EQ(without.metadata, whole.metadata);
}

TEST(VideoTrimmerExports, TheEditedExportDrawsTheCameraOnlyWhileItIsOn)
{
    test::TempDir dir;
    VideoTrimmerViewModel model;
    load(model, colourClip(dir, "Demo.mov", false), false);
    const auto camera = dir / ".camera.mov";
    ASSERT_TRUE(test::makeFixture({ "-f", "lavfi", "-i", "color=c=magenta:s=160x160:r=30:d=4",
        "-c:v", "libx264", "-pix_fmt", "yuv420p", camera.string() }));
    model.setCameraURL(camera);
    ASSERT_EQ(model.cameraURL(), camera);
    for (const bool on : { false, true }) {
        std::optional<ExportResult> result;
        VideoTrimmerExports::exportAdvancedVideo(
            model, { .includeCamera = on }, [&](ExportResult r) { result = r; });
        const auto out = waitFor(result);
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(out)) << errorOf(out);
        // The picture's centre (0.85, 0.18) half a second in: the red screen, or the camera.
        const QColor at = test::pixelAt(std::get<std::filesystem::path>(out), 0.5, 272, 32);
        EXPECT_EQ(test::near(at, QColor(255, 0, 255), 60), on)
            << on << " " << at.name().toStdString();
        EXPECT_EQ(test::near(at, QColor(255, 0, 0), 60), !on)
            << on << " " << at.name().toStdString();
        std::filesystem::remove(std::get<std::filesystem::path>(out));
    }
}

TEST(VideoTrimmerExports, CancelStopsTheRunningExportAndRemovesItsFile)
{
    test::TempDir dir;
    VideoTrimmerViewModel model;
    load(model, colourClip(dir, "clip.mov"));
    model.setBackgroundEnabled(true);
    int calls = 0;
    std::optional<ExportResult> result;
    VideoTrimmerExports::exportAdvancedVideo(model, {}, [&](ExportResult r) {
        ++calls;
        result = r;
    });
    ASSERT_TRUE(model.runningExport());
    model.cancelExport();
    EXPECT_FALSE(model.isExporting());
    EXPECT_EQ(model.exportProgress(), 0.0);
    const auto out = waitFor(result);
    ASSERT_TRUE(std::holds_alternative<ExportError>(out));
    EXPECT_TRUE(std::get<ExportError>(out).isCancelled()) << errorOf(out);
    // Nothing after the cancel: the state stays reset, no further completion, no file.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(model.exportProgress(), 0.0);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("(Edited"), std::string::npos)
            << entry.path();
}

TEST(VideoTrimmerExports, CopiesTheTrimAndEachKeptSegmentAndMergesWithoutSound)
{
    test::TempDir dir;
    VideoTrimmerViewModel model;
    load(model, colourClip(dir, "clip.MOV", false), false);

    // An in point after the out point, and a range past the movie's end, are refused and
    // write nothing.
    for (auto [in, out, message] :
        { std::tuple { 3.0, 1.0, "The range to copy is not valid" },
            std::tuple { 5.0, 6.0,
                "The range to copy starts at 5.00 s, at or after the end of the movie (4.00 s)" } }) {
        model.playerItem()->setReversePlaybackEndTime(platform::MediaTime::fromSeconds(in, 600));
        model.playerItem()->setForwardPlaybackEndTime(platform::MediaTime::fromSeconds(out, 600));
        std::optional<ExportResult> refused;
        VideoTrimmerExports::exportTrimmedVideo(model, [&](ExportResult r) { refused = r; });
        EXPECT_EQ(errorOf(waitFor(refused)), message);
        EXPECT_FALSE(model.isExporting());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }

    // No trim points: the whole movie.
    model.playerItem()->setReversePlaybackEndTime(platform::MediaTime::invalid());
    model.playerItem()->setForwardPlaybackEndTime(platform::MediaTime::invalid());
    std::optional<ExportResult> trimmed;
    VideoTrimmerExports::exportTrimmedVideo(model, [&](ExportResult r) { trimmed = r; });
    const auto whole = waitFor(trimmed);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(whole)) << errorOf(whole);
    EXPECT_EQ(std::get<std::filesystem::path>(whole).extension(), ".mov");
    EXPECT_NEAR(test::numberOf(
                    test::probeMovie(std::get<std::filesystem::path>(whole))["format"]["duration"]),
        4.0, 0.05);
    EXPECT_DOUBLE_EQ(model.exportProgress(), 1.0);
    std::filesystem::remove(std::get<std::filesystem::path>(whole));

    // Names carry the second. Another export within it (this one's names are taken for the
    // seconds it may run in) gets a name of its own and leaves the others as they are.
    std::vector<std::filesystem::path> taken;
    const auto now = std::chrono::system_clock::now();
    for (int second = 0; second < 3; ++second) {
        taken.push_back(
            VideoTrimmerExports::croppedFile(dir / "clip.MOV", now + std::chrono::seconds(second)));
        std::ofstream(taken.back()) << "mine";
    }

    // Installed, it is the model's built-in trimming's export: the range the user chose.
    VideoTrimmerExports::install(model);
    std::optional<bool> confirmed;
    model.beginTrimming([&](bool ok) { confirmed = ok; });
    model.playerView().finishTrimming(platform::PlayerView::TrimResult::okButton,
        platform::MediaTime::fromSeconds(1, 600), platform::MediaTime::fromSeconds(3, 600));
    ASSERT_TRUE(test::waitUntil([&] { return confirmed.has_value(); }, 300s));
    EXPECT_TRUE(*confirmed);
    std::vector<std::filesystem::path> cropped;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().find("(Cropped in ") != std::string::npos
            && std::find(taken.begin(), taken.end(), entry.path()) == taken.end())
            cropped.push_back(entry.path());
    ASSERT_EQ(cropped.size(), 1u);
    EXPECT_NE(cropped[0].filename().string().find(") (2).mov"), std::string::npos) << cropped[0];
    EXPECT_NEAR(test::numberOf(test::probeMovie(cropped[0])["format"]["duration"]), 2.0, 0.05);
    EXPECT_TRUE(test::near(test::pixelAt(cropped[0], 0.5, 160, 90), Qt::green, 12));
    for (const auto& file : taken) {
        EXPECT_EQ(std::filesystem::file_size(file), 4u) << file;
        std::filesystem::remove(file);
    }
    std::filesystem::remove(cropped[0]);

    model.setSegments({ segment(2, 3), segment(1, 2, true), segment(0, 1) });
    std::optional<SegmentsExportResult> parts;
    VideoTrimmerExports::exportSegments(model, [&](SegmentsExportResult r) { parts = r; });
    ASSERT_TRUE(test::waitUntil([&] { return parts.has_value(); }, 300s));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::filesystem::path>>(*parts));
    const auto files = std::get<std::vector<std::filesystem::path>>(*parts);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], dir / "clip - Part 1.mov");
    EXPECT_EQ(files[1], dir / "clip - Part 2.mov");
    EXPECT_TRUE(test::near(test::pixelAt(files[0], 0.5, 160, 90), Qt::blue, 12));
    EXPECT_TRUE(test::near(test::pixelAt(files[1], 0.5, 160, 90), Qt::red, 12));

    // A movie without sound is merged without: blue then red, no audio track.
    std::optional<ExportResult> merged;
    VideoTrimmerExports::exportMergedVideo(model, {}, [&](ExportResult r) { merged = r; });
    const auto joined = waitFor(merged);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(joined)) << errorOf(joined);
    const auto file = std::get<std::filesystem::path>(joined);
    EXPECT_EQ(file.extension(), ".mov");
    const auto probe = test::probeMovie(file);
    EXPECT_TRUE(test::streamsOf(probe, "audio").empty());
    EXPECT_TRUE(test::near(test::pixelAt(file, 0.5, 160, 90), Qt::blue, 12));
    EXPECT_TRUE(test::near(test::pixelAt(file, 1.5, 160, 90), Qt::red, 12));
    EXPECT_FALSE(model.isExporting());
}

// Every export of a plain movie lies beside it, named after it; every export of a package's screen
// movie lies beside the package, named after the package, and nothing new lies in the package.
// Each output is a movie that decodes to the length it should have.
TEST(VideoTrimmerExports, EachExportOfAPackageLiesBesideThePackageUnderItsName)
{
    test::TempDir dir;
    const auto package = dir / "Recording-2026-12-16-12-18-27";
    std::filesystem::create_directory(package);
    const auto plain = colourClip(dir, "clip.mov", false);
    std::filesystem::copy_file(plain, package / ".screen.mov");
    struct Case {
        std::filesystem::path source;
        std::string name;
    };
    for (const Case& c :
        { Case { plain, "clip" }, Case { package / ".screen.mov", package.filename().string() } }) {
        SCOPED_TRACE(c.source);
        VideoTrimmerViewModel model;
        load(model, c.source, false);
        model.setSegments({ segment(0, 1), segment(1, 2, true), segment(2, 3) });
        std::optional<ExportResult> edited, merged, trimmed;
        std::optional<SegmentsExportResult> parts;
        VideoTrimmerExports::exportAdvancedVideo(model, {}, [&](ExportResult r) { edited = r; });
        waitFor(edited);
        VideoTrimmerExports::exportMergedVideo(model, {}, [&](ExportResult r) { merged = r; });
        waitFor(merged);
        VideoTrimmerExports::exportTrimmedVideo(model, [&](ExportResult r) { trimmed = r; });
        waitFor(trimmed);
        VideoTrimmerExports::exportSegments(model, [&](SegmentsExportResult r) { parts = r; });
        ASSERT_TRUE(test::waitUntil([&] { return parts.has_value(); }, 300s));
        ASSERT_TRUE(std::holds_alternative<std::vector<std::filesystem::path>>(*parts));
        const auto partFiles = std::get<std::vector<std::filesystem::path>>(*parts);
        ASSERT_EQ(partFiles.size(), 2u);

        const std::tuple<const std::optional<ExportResult>*, std::string, double> written[]
            = { { &edited, " (Edited ", 4.0 }, { &merged, " (Merged ", 2.0 },
                  { &trimmed, " (Cropped in ", 4.0 } };
        std::vector<std::pair<std::filesystem::path, double>> files;
        for (const auto& [result, kind, length] : written) {
            ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(**result))
                << kind << errorOf(**result);
            const auto file = std::get<std::filesystem::path>(**result);
            EXPECT_EQ(file.filename().string().rfind(c.name + kind, 0), 0u) << file;
            files.emplace_back(file, length);
        }
        EXPECT_EQ(partFiles[0].filename(), c.name + " - Part 1.mov");
        EXPECT_EQ(partFiles[1].filename(), c.name + " - Part 2.mov");
        files.emplace_back(partFiles[0], 1.0);
        files.emplace_back(partFiles[1], 1.0);
        for (const auto& [file, length] : files) {
            SCOPED_TRACE(file.filename());
            EXPECT_EQ(file.parent_path(), dir.path());
            const auto probe = test::probeMovie(file);
            EXPECT_EQ(test::streamsOf(probe, "video").size(), 1u);
            EXPECT_NEAR(test::numberOf(probe["format"]["duration"]), length, 0.1);
            EXPECT_FALSE(test::shownPicture(file, 0.5).isNull());
            std::filesystem::remove(file);
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(package), {}), 1)
            << "only the screen movie lies in the package";
    }
}

// A movie stored on its side comes out upright from every export: the decoded ones make upright
// pictures, the stream copy keeps the track's display matrix. Also from chroma halved across
// only, which cannot be turned as it is.
TEST(VideoTrimmerExports, TurnedMoviesExportUpright)
{
    test::TempDir dir;
    const std::pair<test::TurnedMovie, const char*> sources[]
        = { { test::kTurnedMovies[1], "yuv420p" }, { test::kTurnedMovies[3], "yuv422p" } };
    for (const auto& [movie, pixelFormat] : sources) {
        SCOPED_TRACE(testing::Message() << movie.anticlockwise << " " << pixelFormat);
        const auto source = dir / (std::string("turned-") + pixelFormat + ".mov");
        ASSERT_TRUE(test::makeTurnedMovie(source, movie, pixelFormat));
        VideoTrimmerViewModel model;
        load(model, source, false);

        std::optional<ExportResult> edited, merged, trimmed;
        VideoTrimmerExports::exportAdvancedVideo(model, {}, [&](ExportResult r) { edited = r; });
        waitFor(edited);
        VideoTrimmerExports::exportMergedVideo(model, {}, [&](ExportResult r) { merged = r; });
        waitFor(merged);
        VideoTrimmerExports::exportTrimmedVideo(model, [&](ExportResult r) { trimmed = r; });
        waitFor(trimmed);
        for (const auto* result : { &edited, &merged, &trimmed }) {
            ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(**result))
                << errorOf(**result);
            const auto file = std::get<std::filesystem::path>(**result);
            SCOPED_TRACE(file.filename());
            const QImage picture = test::shownPicture(file, 1.0);
            ASSERT_FALSE(picture.isNull());
            EXPECT_NEAR(double(picture.width()) / picture.height(),
                double(movie.shownWidth) / movie.shownHeight, 0.02)
                << picture.width() << "x" << picture.height();
            const auto probes = movie.probes(picture.width(), picture.height());
            for (std::size_t i = 0; i < probes.size(); ++i) {
                const QColor c = picture.pixelColor(probes[i].first, probes[i].second);
                EXPECT_TRUE(test::near(c, i == 0 ? Qt::red : Qt::blue, 40))
                    << i << ": " << c.name().toStdString();
            }
        }
    }
}
