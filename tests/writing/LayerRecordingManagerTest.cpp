// Recording packages on disk: layer writers writing real movies, finalisation with its
// manifest, cancel, and the package folder never being reused.

#include "writing/LayerRecordingManager.h"
#include "writing/FileSizeText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <variant>

using namespace qv;
using platform::MediaTime;
using Config = MediaWriter::WriterConfiguration;

namespace {

// The frame rate of 30 matches the 1/30 s spacing that feedFrames gives its pictures; only the
// size differs between the screen and the camera layer.
Config writerConfig(const std::filesystem::path& url, int w, int h)
{
    Config c;
    c.outputURL = url;
    c.videoSettings = Config::VideoSettings { w, h, 30, VideoEncoder::h264, VideoQuality::medium };
    return c;
}

// Picture i is stamped 100 + i/30 s, for example 3015/30 = 100.5 s for i = 15. The writer's
// session must have been started at 100 s beforehand: a refused frame is offered again without
// limit, and without a session each one is refused.
void feedFrames(MediaWriter& writer, int w, int h, int count)
{
    for (int i = 0; i < count; ++i) {
        auto pixels = std::make_shared<platform::PixelBuffer>(w, h);
        // The first component changes with each picture, so they are not all alike. The cast loses
        // nothing up to i = 31 (248); the tests feed at most 30 pictures.
        pixels->fill(static_cast<uint8_t>(i * 8), 100, 50);
        auto frame
            = platform::SampleBuffer::video(pixels, MediaTime(100 * 30 + i, 30), MediaTime(1, 30));
        while (!writer.appendVideoBuffer(frame))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Tells two failures apart: -1 when the probe could not read the file at all, 0 when it could but
// found no video stream. The `true` asks the probe to count frames, which is what fills
// nb_read_frames.
int frameCount(const std::filesystem::path& file)
{
    const auto text = qv::test::probeJson(file, true);
    if (text.empty())
        return -1;
    const auto j = nlohmann::json::parse(text);
    for (const auto& s : j["streams"])
        if (s["codec_type"] == "video")
            return std::stoi(s["nb_read_frames"].get<std::string>());
    return 0;
}

// A missing file reads as an empty string, so a test that expects text fails on the comparison
// rather than here.
std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The error text a task ends with, "(no error)" when it succeeds. (QCoro::waitFor never returns
// from a task that throws, so the error is caught inside a coroutine of our own.)
template <typename T> std::string errorText(QCoro::Task<T> task)
{
    // The task comes in as a parameter and not as a capture, because parameters are kept in the
    // coroutine's own frame while captures stay in the closure object.
    auto guarded = [](QCoro::Task<T> t) -> QCoro::Task<std::string> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            co_return std::string(e.what());
        }
        co_return std::string("(no error)");
    };
    return QCoro::waitFor(guarded(std::move(task)));
}

// Builds an equal value on each call, so a test can pass one to finalizeLayers and compare the
// outcome with another. The 65 is the duration in seconds, which the summary prints as 01:05.
PackageConfiguration finalConfig()
{
    return PackageConfiguration(false, true, { 320, 240 }, 30, 65, platform::Point { 120, 45 });
}

} // namespace

TEST(LayerRecordingManager, RecordsScreenAndCameraAndWritesTheManifest)
{
    qv::test::TempDir dir;
    LayerRecordingManager manager;
    // The test does not create "out" first; making the package has to create the parent folder
    // along with it.
    const auto package = manager.createRecordingPackage(dir / "out");
    EXPECT_EQ(package.packageURL.parent_path(), dir / "out");
    EXPECT_EQ(package.packageURL.filename().string().rfind("Recording-", 0), 0u);
    EXPECT_EQ(package.screenVideoURL, package.packageURL / ".screen.mov");
    EXPECT_EQ(package.cameraVideoURL, package.packageURL / ".camera.mov");
    EXPECT_EQ(manager.fileURL(RecordingLayer::metadata), package.packageURL / ".metadata.json");

    manager.startLayerRecording(writerConfig(package.screenVideoURL, 320, 240),
        writerConfig(*package.cameraVideoURL, 160, 120), {});
    try {
        // The refused start must leave the running writers in place: the ones fetched just below
        // go on to record both layers.
        manager.startLayerRecording(writerConfig(dir / "x.mov", 320, 240), std::nullopt, {});
        ADD_FAILURE() << "a second start was accepted";
    } catch (const LayerRecordingError& e) {
        EXPECT_STREQ(e.what(), "Layer recording is already in progress");
    }
    auto screen = manager.getScreenWriter();
    auto camera = manager.getCameraWriter();
    // Both sessions start at the same time, so equal frame times mean equal places in the two
    // movies.
    screen->startSession(MediaTime(100, 1));
    camera->startSession(MediaTime(100, 1));
    feedFrames(*screen, 320, 240, 30);
    feedFrames(*camera, 160, 120, 30);

    testing::internal::CaptureStdout();
    const auto final = QCoro::waitFor(manager.finalizeLayers(finalConfig()));
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    std::stringstream split(out);
    // Lines beginning with either prefix are left out, so the count and order checked below cover
    // only the finalisation's own messages. rfind with position 0 serves as a starts-with test.
    for (std::string line; std::getline(split, line);)
        if (line.rfind("📊", 0) != 0 && line.rfind("✅ Added", 0) != 0)
            lines.push_back(line);
    // An ASSERT rather than an EXPECT, because the lines are indexed up to 7 right after it.
    ASSERT_EQ(lines.size(), 8u) << out;
    EXPECT_EQ(lines[0], "🏁 Finalizing layer recording...");
    EXPECT_EQ(lines[1], "✅ Screen layer finalized: .screen.mov");
    EXPECT_EQ(lines[2], "✅ Camera layer finalized: .camera.mov");
    EXPECT_EQ(lines[3], "✅ Package manifest saved");
    EXPECT_EQ(lines[4], "📦 Package finalized:");
    // The sizes depend on what the encoder produced, so only the label and, for the screen, the
    // unit are compared.
    EXPECT_EQ(lines[5].rfind("   Screen: ", 0), 0u);
    EXPECT_NE(lines[5].find(" KB"), std::string::npos);
    EXPECT_EQ(lines[6].rfind("   Camera: ", 0), 0u);
    EXPECT_EQ(lines[7], "   Duration: 01:05");

    EXPECT_FALSE(manager.isRecording());
    // The manager lets go of its writers once finalised; the local `screen` and `camera` pointers
    // still keep them alive here.
    EXPECT_FALSE(manager.getScreenWriter());
    EXPECT_EQ(final.configuration, finalConfig());
    EXPECT_EQ(final.cameraVideoURL, package.cameraVideoURL);
    EXPECT_EQ(final.createdAt, package.createdAt);
    EXPECT_EQ(frameCount(final.screenVideoURL), 30);
    EXPECT_EQ(frameCount(*final.cameraVideoURL), 30);
    const auto loaded = LayerRecordingManager::loadPackage(package.packageURL);
    EXPECT_EQ(loaded.cameraVideoURL, final.cameraVideoURL);
    EXPECT_EQ(loaded.configuration, final.configuration);
    // The creation time went through the manifest's text and back, so it is compared to within a
    // millisecond instead of exactly.
    EXPECT_LT(std::chrono::abs(loaded.createdAt - final.createdAt), std::chrono::milliseconds(1));

    // Once finalised, a second finalisation is refused and the manifest stays.
    const std::string manifest = readText(package.packageURL / ".package.json");
    // The refusal must come before anything is written; comparing the whole manifest text shows
    // that the second call did not touch it.
    EXPECT_EQ(errorText(manager.finalizeLayers(finalConfig())), "Layer recording is not active");
    EXPECT_EQ(readText(package.packageURL / ".package.json"), manifest);
}

// No camera movie is kept or listed unless it holds a frame: not without a camera, not when its
// session never started, and not when its session started with the screen's but the camera sent
// nothing (it failed to start) - a movie without a stream.
TEST(LayerRecordingManager, DropsACameraLayerWithoutFramesOrWithoutCamera)
{
    struct Case {
        const char* name;
        // `camera` decides whether a camera writer is configured at all, `cameraSession` whether
        // its session is started. No row sends a camera frame, which is what the three have in
        // common.
        bool camera;
        bool cameraSession;
        const char* line; // the warning printed, if any
    };
    const Case cases[] = {
        { "no camera", false, false, nullptr },
        { "camera session never started", true, false,
            "⚠️ Camera writer session was never started - no frames were captured" },
        { "camera session started, no frame", true, true,
            "⚠️ Camera writer received no frames - no camera layer kept" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::TempDir dir;
        LayerRecordingManager manager;
        const auto package = manager.createRecordingPackage(dir.path());
        manager.startLayerRecording(writerConfig(package.screenVideoURL, 320, 240),
            c.camera ? std::optional(writerConfig(*package.cameraVideoURL, 160, 120))
                     : std::nullopt,
            {});
        EXPECT_EQ(static_cast<bool>(manager.getCameraWriter()), c.camera);
        manager.getScreenWriter()->startSession(MediaTime(100, 1));
        if (c.cameraSession)
            manager.getCameraWriter()->startSession(MediaTime(100, 1));
        // The screen records in every case, so finalisation succeeds and whatever happens to the
        // camera layer is down to the camera alone.
        feedFrames(*manager.getScreenWriter(), 320, 240, 5);
        testing::internal::CaptureStdout();
        const auto final = QCoro::waitFor(manager.finalizeLayers(finalConfig()));
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.line) {
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        }
        EXPECT_EQ(out.find("   Camera: "), std::string::npos);
        EXPECT_EQ(out.find("✅ Camera layer finalized"), std::string::npos);
        // The missing camera has to show in each place that could mention it: the returned
        // package, the file on disk, the manifest's text and the manager's fileURL. If one
        // disagreed, a reader would look for a movie that is not there.
        EXPECT_FALSE(final.cameraVideoURL);
        EXPECT_FALSE(std::filesystem::exists(package.packageURL / ".camera.mov"));
        EXPECT_EQ(readText(package.packageURL / ".package.json").find("cameraVideoURL"),
            std::string::npos);
        EXPECT_FALSE(manager.fileURL(RecordingLayer::camera));
        EXPECT_EQ(frameCount(final.screenVideoURL), 5);
    }
}

// Finalising must carry on past the screen's error, close the camera movie so that it can be
// played, and only then report the error. Otherwise a fault in one layer would cost the other its
// recording.
TEST(LayerRecordingManager, AFailedScreenFinishStillFinishesTheCameraLayer)
{
    qv::test::TempDir dir;
    LayerRecordingManager manager;
    const auto package = manager.createRecordingPackage(dir.path());
    manager.startLayerRecording(writerConfig(package.screenVideoURL, 320, 240),
        writerConfig(*package.cameraVideoURL, 160, 120), {});
    // The screen session never starts, so its finish fails; the camera recorded frames.
    manager.getCameraWriter()->startSession(MediaTime(100, 1));
    feedFrames(*manager.getCameraWriter(), 160, 120, 15);
    EXPECT_EQ(errorText(manager.finalizeLayers(finalConfig())), "Writer is not currently writing");
    EXPECT_TRUE(manager.isRecording()); // fields as they were
    EXPECT_EQ(frameCount(*package.cameraVideoURL), 15);
    // No manifest is written after a failure, so the folder does not pass for a finished package.
    EXPECT_FALSE(std::filesystem::exists(package.packageURL / ".package.json"));

    // Trying again fails the same way and leaves the kept camera movie alone.
    testing::internal::CaptureStdout();
    // The camera was already finished in the first attempt. The output holds only the opening
    // line, which shows that it is neither finalised a second time nor taken for a camera without
    // frames and dropped.
    EXPECT_EQ(errorText(manager.finalizeLayers(finalConfig())), "Writer is not currently writing");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "🏁 Finalizing layer recording...\n");
    EXPECT_EQ(frameCount(*package.cameraVideoURL), 15);
}

TEST(LayerRecordingManager, AStartAfterAFailedOneReplacesAndCancelsItsWriters)
{
    qv::test::TempDir dir;
    LayerRecordingManager manager;
    const auto package = manager.createRecordingPackage(dir.path());
    // The camera's file cannot be created: the screen writer had already started.
    const std::string error = [&] {
        try {
            // The folder "gone" does not exist, so opening the camera's file fails after the
            // screen's file has been opened.
            manager.startLayerRecording(writerConfig(package.screenVideoURL, 320, 240),
                writerConfig(dir / "gone" / ".camera.mov", 160, 120), {});
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    }();
    EXPECT_EQ(error.rfind("Writing failed: Cannot create", 0), 0u) << error;
    EXPECT_FALSE(manager.isRecording());
    // Holding on to the old writer keeps its address in use, so the later comparison with the new
    // pointer cannot be fooled by memory being used again.
    const auto failedScreen = manager.getScreenWriter();

    // This uses the same screen path as the failed start. A MediaWriter refuses a path that
    // already exists, so the old writer's file has to be gone before the new one is configured.
    manager.startLayerRecording(writerConfig(package.screenVideoURL, 320, 240),
        writerConfig(*package.cameraVideoURL, 160, 120), {});
    EXPECT_TRUE(manager.isRecording());
    EXPECT_NE(manager.getScreenWriter(), failedScreen);
    // The replaced writer is cancelled (its thread gone), though it is still held here.
    try {
        failedScreen->startSession(MediaTime(100, 1));
        ADD_FAILURE() << "the replaced screen writer still writes";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid writer state: cancelled");
    }
    auto screen = manager.getScreenWriter();
    auto camera = manager.getCameraWriter();
    screen->startSession(MediaTime(100, 1));
    camera->startSession(MediaTime(100, 1));
    feedFrames(*screen, 320, 240, 10);
    feedFrames(*camera, 160, 120, 10);
    const auto final = QCoro::waitFor(manager.finalizeLayers(finalConfig()));
    EXPECT_EQ(frameCount(final.screenVideoURL), 10);
    ASSERT_TRUE(final.cameraVideoURL);
    EXPECT_EQ(frameCount(*final.cameraVideoURL), 10);
}

TEST(LayerRecordingManager, ASecondPackageInTheSameSecondNeverReusesTheFirstFolder)
{
    qv::test::TempDir dir;
    LayerRecordingManager first;
    const auto a = first.createRecordingPackage(dir.path());
    // Stands in for a movie already recorded; if the second package shared this folder, cancelling
    // it would delete this text.
    std::ofstream(a.screenVideoURL) << "first recording";
    LayerRecordingManager second;
    const auto b = second.createRecordingPackage(dir.path());
    EXPECT_NE(a.packageURL, b.packageURL);
    // Cancelling the second recording removes only its own folder.
    testing::internal::CaptureStdout();
    second.cancel();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "🗑️ Cancelled and cleaned up recording package\n");
    EXPECT_FALSE(std::filesystem::exists(b.packageURL));
    // After a cancel the manager forgets its package along with removing the folder, so nothing
    // points at files that are gone.
    EXPECT_FALSE(second.recordingPackage());
    EXPECT_EQ(readText(a.screenVideoURL), "first recording");
}

TEST(LayerRecordingManager, StartAndLoadErrors)
{
    qv::test::TempDir dir;
    LayerRecordingManager manager;
    try {
        manager.startLayerRecording(writerConfig(dir / "s.mov", 320, 240), std::nullopt, {});
        ADD_FAILURE();
    } catch (const LayerRecordingError& e) {
        EXPECT_EQ(std::string(e.what()), "Recording package has not been created");
    }
    // The check for a package comes before any writer is made, so a refused start leaves none
    // behind.
    EXPECT_FALSE(manager.getScreenWriter());

    const auto empty = dir / "empty";
    std::filesystem::create_directories(empty);
    try {
        LayerRecordingManager::loadPackage(empty);
        ADD_FAILURE();
    } catch (const LayerRecordingError& e) {
        EXPECT_EQ(std::string(e.what()), "Recording package not found at: " + empty.string());
    }
    // An older package with a manifest named without the leading dot still reads.
    const auto sample = RecordingPackage::sample();
    std::ofstream(empty / "package.json") << sample.encodedJson();
    // The expected URL is the sample's own, not `empty`: loading takes the package's paths from
    // the manifest and not from the folder it was read in.
    EXPECT_EQ(LayerRecordingManager::loadPackage(empty).packageURL, sample.packageURL);
}

TEST(LayerRecordingManager, FileSizesUseDecimalUnitsFromKilobytesUp)
{
    // The number of decimals grows with the unit: none for KB (12,345 gives 12), up to one for MB,
    // up to two for GB. Trailing zeros are dropped, so 2,000,000 gives "2 MB". 532 bytes show as 1
    // KB, and zero has a wording of its own.
    const std::pair<int64_t, const char*> cases[] = {
        { 0, "Zero KB" },
        { 532, "1 KB" },
        { 12'345, "12 KB" },
        { 1'500'000, "1.5 MB" },
        { 2'000'000, "2 MB" },
        { 2'350'000'000, "2.35 GB" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formattedFileSize(bytes), text) << bytes;
}
