// The camera file of a recording package, written by the camera engine into a real MediaWriter
// from the synthetic camera, checked by decoding the file.

#include "capture/CameraCaptureEngine.h"
#include "platform/CameraDirectory.h"
#include "platform/CameraStreamHub.h"
#include "platform/HostClock.h"
#include "platform/SyntheticCameraBackend.h"
#include "writing/MediaWriter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>


using namespace qv;
using namespace qv::platform;
using namespace std::chrono_literals;

namespace {

int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::shared_ptr<MediaWriter> cameraWriter(const std::filesystem::path& file)
{
    auto writer = std::make_shared<MediaWriter>();
    MediaWriter::WriterConfiguration c;
    c.outputURL = file;
    c.outputFormat = OutputFormat::mov;
    c.videoSettings = MediaWriter::WriterConfiguration::VideoSettings{640, 480, 30, VideoEncoder::h264,
                                                                      VideoQuality::medium, std::nullopt};
    writer->configure(c);
    return writer;
}

} // namespace

TEST(CameraLayerWriter, FramesWaitForTheScreenSessionThenLandShiftedByThePause)
{
    CameraDirectory::setSyntheticCameraEnabled(true);
    qv::test::TempDir dir;
    auto writer = cameraWriter(dir / ".camera.mov");

    testing::internal::CaptureStdout();
    std::string out;
    {
        CameraCaptureEngine engine;
        engine.setupCamera(CameraDirectory::device(SyntheticCameraBackend::kUniqueID)->device);
        engine.configureSeparateWriter(makeCameraLayerWriter(writer));
        EXPECT_TRUE(engine.isSeparateLayerRecording());
        engine.startCapture();
        // Before the screen session: counted and refused, three lines at most.
        qv::test::waitUntil([] { return false; }, 300ms);

        // The frame pipeline starts the screen session; the camera writer has not started
        // writing yet, so its session start fails and is given back.
        MediaTime t0 = HostClock::now();
        engine.setSyncedSessionStartTime(t0);
        engine.startWriterSessionIfNeeded(t0);
        writer->startWriting();
        // The next camera frame claims the start again and succeeds.
        ASSERT_TRUE(qv::test::waitUntil([&] { return writer->isWriting(); }, 5s));
        engine.startWriterSessionIfNeeded(t0); // started: nothing happens, nothing printed
        qv::test::waitUntil([] { return false; }, 600ms);

        engine.setRecordingPaused(true);
        MediaTime pausedAt = HostClock::now();
        qv::test::waitUntil([] { return false; }, 500ms);
        engine.addTimeOffset((HostClock::now() - pausedAt).convertScale(600));
        engine.setRecordingPaused(false);
        qv::test::waitUntil([] { return false; }, 600ms);

        engine.stopCapture();
        CameraStreamHub::shared().waitUntilIdle();
        qv::test::waitUntil([] { return false; }, 50ms);
        out = testing::internal::GetCapturedStdout();
        writer->finishWritingAndWait();
    }
    CameraDirectory::setSyntheticCameraEnabled(false);

    EXPECT_NE(out.find("📹 Camera configured for separate layer recording\n"), std::string::npos);
    EXPECT_NE(out.find("⏳ Camera frame #1: waiting for screen session to start...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("⏳ Camera frame #3: waiting for screen session to start...\n"), std::string::npos);
    EXPECT_EQ(countOf(out, "waiting for screen session"), 3);
    EXPECT_GE(countOf(out, "❌ Failed to start camera writer session: "), 1);
    EXPECT_EQ(countOf(out, "✅ Camera writer session started at synced PTS: "), 1);
    // Append lines belong to the first five counted frames, and those were all refused while
    // waiting: the appends show in the file instead.
    EXPECT_EQ(countOf(out, "📹 Camera frame #"), 0);

    // About 1.2 s of camera in the file: the 0.5 s pause is gone.
    std::string json = qv::test::probeJson(dir / ".camera.mov", true);
    ASSERT_FALSE(json.empty());
    auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    auto stream = doc["streams"].toArray()[0].toObject();
    EXPECT_EQ(stream["codec_name"].toString(), "h264");
    EXPECT_EQ(stream["width"].toInt(), 640);
    double duration = doc["format"].toObject()["duration"].toString().toDouble();
    EXPECT_NEAR(duration, 1.2, 0.3);
    int frames = stream["nb_read_frames"].toString().toInt();
    EXPECT_GT(frames, 15);
    EXPECT_LT(frames, 50);
}

TEST(CameraLayerWriter, SessionStartedFirstAppendsFromTheFirstFrameAndANewWriterCountsAfresh)
{
    CameraDirectory::setSyntheticCameraEnabled(true);
    qv::test::TempDir dir;
    CameraCaptureEngine engine;
    engine.setupCamera(CameraDirectory::device(SyntheticCameraBackend::kUniqueID)->device);
    testing::internal::CaptureStdout();
    for (const char* name : {"first.mov", "second.mov"}) {
        auto writer = cameraWriter(dir / name);
        writer->startWriting();
        engine.configureSeparateWriter(makeCameraLayerWriter(writer));
        MediaTime t0 = HostClock::now();
        engine.setSyncedSessionStartTime(t0);
        engine.startWriterSessionIfNeeded(t0);
        EXPECT_TRUE(writer->isWriting());
        engine.startCapture();
        qv::test::waitUntil([] { return false; }, 400ms);
        engine.stopCapture();
        CameraStreamHub::shared().waitUntilIdle();
        writer->finishWritingAndWait();
    }
    std::string out = testing::internal::GetCapturedStdout();
    CameraDirectory::setSyntheticCameraEnabled(false);

    EXPECT_EQ(countOf(out, "✅ Camera writer session started at synced PTS: "), 2);
    EXPECT_EQ(countOf(out, "📹 Camera frame #1 append: ✅ (PTS: "), 2) << out;
    EXPECT_EQ(countOf(out, "📹 Camera frame #5 append: ✅"), 2);
    EXPECT_EQ(countOf(out, "📹 Camera frame #6 append"), 0);
    EXPECT_EQ(countOf(out, "waiting for screen session"), 0);
    EXPECT_FALSE(qv::test::probeJson(dir / "second.mov").empty());
}
