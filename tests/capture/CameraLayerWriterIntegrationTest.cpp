// The camera file of a recording package, written by the camera engine into a real MediaWriter
// from the synthetic camera, checked by decoding the file.

#include "capture/CameraCaptureEngine.h"
#include "platform/camera/CameraDirectory.h"
#include "platform/camera/CameraStreamHub.h"
#include "platform/camera/SyntheticCameraBackend.h"
#include "platform/core/HostClock.h"
#include "writing/MediaWriter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>

using namespace qv;
using namespace qv::platform;
using namespace std::chrono_literals;

namespace {

// How long a loaded machine may take to show what a test waits for; the waits end as soon as
// it shows.
constexpr auto kPatience = 30s;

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
    c.videoSettings = MediaWriter::WriterConfiguration::VideoSettings { 640, 480, 30,
        VideoEncoder::h264, VideoQuality::medium, std::nullopt };
    writer->configure(c);
    return writer;
}

// The real writer, with a note of what it accepted: how many frames, and the capture time of
// the last one.
class ObservedWriter : public CameraLayerWriter {
public:
    explicit ObservedWriter(std::shared_ptr<MediaWriter> writer)
        : m_writer(makeCameraLayerWriter(std::move(writer)))
    {
    }
    bool hasFailed() const override { return m_writer->hasFailed(); }
    bool isWriting() const override { return m_writer->isWriting(); }
    void startSession(MediaTime t) override { m_writer->startSession(t); }
    bool appendVideoBuffer(const SampleBufferRef& frame) override
    {
        bool accepted = m_writer->appendVideoBuffer(frame);
        if (accepted) {
            std::lock_guard lock(m_mutex);
            ++m_accepted;
            m_lastAccepted = frame->presentationTime();
        }
        return accepted;
    }
    void addTimeOffset(MediaTime offset) override { m_writer->addTimeOffset(offset); }
    int accepted() const
    {
        std::lock_guard lock(m_mutex);
        return m_accepted;
    }
    std::optional<MediaTime> lastAccepted() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastAccepted;
    }

private:
    std::shared_ptr<CameraLayerWriter> m_writer;
    mutable std::mutex m_mutex;
    int m_accepted = 0;
    std::optional<MediaTime> m_lastAccepted;
};

// The latest presentation time among the file's video frames, in seconds (-1 when none). The
// container's own duration is no measure here: it adds whatever the last frame is taken to
// last, which grows when a loaded machine spaces the frames out.
double lastFrameTime(const std::filesystem::path& file)
{
    auto r = qv::test::runProgram({ "ffprobe", "-v", "error", "-select_streams", "v:0",
        "-show_entries", "packet=pts_time", "-of", "csv=p=0", file.string() });
    double last = -1;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "N/A")
            last = std::max(last, std::stod(line));
    return last;
}

struct FrameCount {
    std::atomic<int> n { 0 };
    CameraCaptureEngine::FrameHandler handler()
    {
        return [this](const SampleBufferRef&) { ++n; };
    }
};

} // namespace

TEST(CameraLayerWriter, FramesWaitForTheScreenSessionThenLandShiftedByThePause)
{
    CameraDirectory::setSyntheticCameraEnabled(true);
    qv::test::TempDir dir;
    auto writer = cameraWriter(dir / ".camera.mov");
    auto observed = std::make_shared<ObservedWriter>(writer);
    FrameCount handled; // the handler runs after the camera file's step for each frame

    testing::internal::CaptureStdout();
    std::string out;
    MediaTime t0, pause;
    {
        CameraCaptureEngine engine;
        engine.setFrameHandler(handled.handler());
        engine.setupCamera(CameraDirectory::device(SyntheticCameraBackend::kUniqueID)->device);
        engine.configureSeparateWriter(observed);
        EXPECT_TRUE(engine.isSeparateLayerRecording());
        engine.startCapture();
        // Before the screen session: counted and refused, three lines at most. Five of them,
        // so the frames whose appends would print all came too early.
        EXPECT_TRUE(qv::test::waitUntil([&] { return handled.n >= 5; }, kPatience));

        // The frame pipeline starts the screen session; the camera writer has not started
        // writing yet, so its session start fails and is given back.
        t0 = HostClock::now();
        engine.setSyncedSessionStartTime(t0);
        engine.startWriterSessionIfNeeded(t0);
        writer->startWriting();
        // The next camera frame claims the start again and succeeds.
        EXPECT_TRUE(qv::test::waitUntil([&] { return writer->isWriting(); }, kPatience));
        engine.startWriterSessionIfNeeded(t0); // started: nothing happens, nothing printed
        EXPECT_TRUE(qv::test::waitUntil([&] { return observed->accepted() >= 10; }, kPatience));

        // Paused for at least 15 camera frames: they reach the handler, not the file.
        engine.setRecordingPaused(true);
        MediaTime pausedAt = HostClock::now();
        int acceptedAtPause = observed->accepted();
        int handledAtPause = handled.n;
        EXPECT_TRUE(
            qv::test::waitUntil([&] { return handled.n >= handledAtPause + 15; }, kPatience));
        EXPECT_LE(observed->accepted(), acceptedAtPause + 1)
            << "at most the frame already on its way";
        pause = (HostClock::now() - pausedAt).convertScale(600);
        engine.addTimeOffset(pause);
        engine.setRecordingPaused(false);
        int acceptedAtResume = observed->accepted();
        EXPECT_TRUE(qv::test::waitUntil(
            [&] { return observed->accepted() >= acceptedAtResume + 10; }, kPatience));

        engine.stopCapture();
        CameraStreamHub::shared().waitUntilIdle();
        out = testing::internal::GetCapturedStdout();
        writer->finishWritingAndWait();
    }
    CameraDirectory::setSyntheticCameraEnabled(false);

    EXPECT_NE(out.find("📹 Camera configured for separate layer recording\n"), std::string::npos);
    EXPECT_NE(
        out.find("⏳ Camera frame #1: waiting for screen session to start...\n"), std::string::npos)
        << out;
    EXPECT_NE(
        out.find("⏳ Camera frame #3: waiting for screen session to start...\n"), std::string::npos);
    EXPECT_EQ(countOf(out, "waiting for screen session"), 3);
    EXPECT_GE(countOf(out, "❌ Failed to start camera writer session: "), 1);
    EXPECT_EQ(countOf(out, "✅ Camera writer session started at synced PTS: "), 1);
    // Append lines belong to the first five counted frames, and those were all refused while
    // waiting: the appends show in the file instead.
    EXPECT_EQ(countOf(out, "📹 Camera frame #"), 0);

    // File time 0 is the screen session's start, and the pause is gone from the frames' times.
    std::string json = qv::test::probeJson(dir / ".camera.mov", true);
    ASSERT_FALSE(json.empty());
    auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    auto stream = doc["streams"].toArray()[0].toObject();
    EXPECT_EQ(stream["codec_name"].toString(), "h264");
    EXPECT_EQ(stream["width"].toInt(), 640);
    ASSERT_TRUE(observed->lastAccepted());
    double captured = (*observed->lastAccepted() - t0).seconds();
    EXPECT_GT(pause.seconds(), 0.4);
    EXPECT_NEAR(lastFrameTime(dir / ".camera.mov"), captured - pause.seconds(), 0.05)
        << "last frame captured " << captured << " s after the start, paused " << pause.seconds()
        << " s";
    int frames = stream["nb_read_frames"].toString().toInt();
    EXPECT_NEAR(frames, observed->accepted(), 2)
        << "every accepted frame, and only those, is in the file";
}

TEST(CameraLayerWriter, SessionStartedFirstAppendsFromTheFirstFrameAndANewWriterCountsAfresh)
{
    CameraDirectory::setSyntheticCameraEnabled(true);
    qv::test::TempDir dir;
    CameraCaptureEngine engine;
    FrameCount handled;
    engine.setFrameHandler(handled.handler());
    engine.setupCamera(CameraDirectory::device(SyntheticCameraBackend::kUniqueID)->device);
    testing::internal::CaptureStdout();
    for (const char* name : { "first.mov", "second.mov" }) {
        auto writer = cameraWriter(dir / name);
        writer->startWriting();
        engine.configureSeparateWriter(makeCameraLayerWriter(writer));
        MediaTime t0 = HostClock::now();
        engine.setSyncedSessionStartTime(t0);
        engine.startWriterSessionIfNeeded(t0);
        EXPECT_TRUE(writer->isWriting());
        int before = handled.n;
        engine.startCapture();
        // A sixth frame shows that append lines stop after the fifth.
        EXPECT_TRUE(qv::test::waitUntil([&] { return handled.n >= before + 6; }, kPatience));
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
