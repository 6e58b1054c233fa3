// The camera engine on the synthetic camera (real MJPEG decoding and scaling), and the engine's
// answers for cameras this user may not open or that are missing.

#include "capture/CameraCaptureEngine.h"
#include "model/RecordingError.h"
#include "platform/camera/CameraDirectory.h"
#include "platform/camera/CameraError.h"
#include "platform/camera/CameraStreamHub.h"
#include "platform/camera/SyntheticCameraBackend.h"
#include "platform/core/HostClock.h"
#include "services/ErrorReporter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <mutex>
#include <thread>

using namespace qv;
using namespace qv::platform;
using namespace std::chrono_literals;

namespace {

const std::string kSynthetic = SyntheticCameraBackend::kUniqueID;
// How long a loaded machine may take to show what a test waits for; the waits end as soon as
// it shows.
constexpr auto kPatience = 30s;

// Finds the camera only while the synthetic backend is enabled, as SetUp leaves it; otherwise the
// device returned is an empty one.
CaptureDevice syntheticCamera()
{
    auto d = CameraDirectory::device(kSynthetic);
    return d ? d->device : CaptureDevice {};
}

// Keeps the frames themselves, not just their number, so tests can look at the pixels afterwards.
// The handler points to this object, which must outlive the last delivery.
struct FrameCounter {
    std::mutex mutex;
    std::vector<SampleBufferRef> frames;
    CameraCaptureEngine::FrameHandler handler()
    {
        return [this](const SampleBufferRef& f) {
            std::lock_guard lock(mutex);
            frames.push_back(f);
        };
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

// The camera file's writer as the engine sees it, keeping what reaches it.
class CapturingWriter : public CameraLayerWriter {
public:
    bool hasFailed() const override { return false; }
    // False until startSession() is called, so a test can tell whether the engine has opened the
    // session.
    bool isWriting() const override { return m_writing; }
    void startSession(MediaTime) override { m_writing = true; }
    // Takes whatever comes without looking at m_writing: holding frames back is the engine's task,
    // and the tests check it by what arrives here.
    bool appendVideoBuffer(const SampleBufferRef& frame) override
    {
        std::lock_guard lock(m_mutex);
        m_frames.push_back(frame);
        return true;
    }
    void addTimeOffset(MediaTime) override { }
    // Returns a copy, so the caller can go through it without the lock while more frames come in.
    std::vector<SampleBufferRef> frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    size_t count() { return frames().size(); }

private:
    // Atomic because the session is started by the test, while frames may be handled on another
    // thread.
    std::atomic<bool> m_writing { false };
    std::mutex m_mutex;
    std::vector<SampleBufferRef> m_frames;
};

// Attaches a writer to the engine with the screen session already started.
std::shared_ptr<CapturingWriter> attachWriter(CameraCaptureEngine& engine)
{
    auto writer = std::make_shared<CapturingWriter>();
    // The writer is attached first, then the engine learns the session's time and starts the
    // session at that same time. The session is open when this function returns.
    engine.configureSeparateWriter(writer);
    MediaTime t0 = HostClock::now();
    engine.setSyncedSessionStartTime(t0);
    engine.startWriterSessionIfNeeded(t0);
    return writer;
}

// Red left half, blue right half: the synthetic camera's picture as it is, not mirrored.
void expectUnmirrored(const PixelBuffer& p)
{
    // Looks at the middle row, a quarter and three quarters of the way across: x 160 and x 480 in
    // a picture 640 wide. A pixel has four bytes, blue first and red third. The limits are loose
    // because JPEG does not keep colours exactly.
    const uint8_t* left = p.row(p.height() / 2) + (p.width() / 4) * 4;
    const uint8_t* right = p.row(p.height() / 2) + (p.width() * 3 / 4) * 4;
    EXPECT_GT(left[2], 200);
    EXPECT_LT(left[0], 60);
    EXPECT_GT(right[0], 200);
    EXPECT_LT(right[2], 60);
}

int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    // Moves on by one character after a match, so overlapping matches count too; the lines counted
    // here cannot overlap.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A camera this user may not open, as V4L2 lists a node without read access.
class LockedCameraBackend : public CameraBackend {
public:
    std::vector<CameraDeviceInfo> devices() override
    {
        CameraDeviceInfo d;
        d.device = { "/dev/video7", "Locked Webcam", "", CaptureDeviceKind::camera };
        // The directory entry says the camera is locked, and open() says so too, so the refusal
        // holds whichever of the two a caller asks.
        d.accessDenied = true;
        return { d };
    }
    std::unique_ptr<CameraSource> open(const std::string& id, const CameraFormat&) override
    {
        throw CameraError(CameraError::Kind::permissionDenied,
            "Cannot open camera " + id + ": Permission denied");
    }
};

// Stands in for the windows' alert presenter and remembers what it was asked to show.
class RecordingPresenter : public AlertPresenter {
public:
    std::vector<std::string> titles;
    std::string lastMessage;
    void showAlert(const std::string& title, const std::string& message, AlertStyle) override
    {
        titles.push_back(title);
        lastMessage = message;
    }
    // Records the question like an alert and answers no.
    bool showConfirmation(const std::string& title, const std::string& message, const std::string&,
        const std::string&) override
    {
        titles.push_back(title);
        lastMessage = message;
        return false;
    }
};

// The synthetic camera, the hardware backend and the alert presenter are set through static
// functions and so are shared by the whole process. Each test starts with the synthetic camera on,
// and TearDown undoes what a test may have changed.
class CameraCaptureEngineTest : public testing::Test {
protected:
    void SetUp() override { CameraDirectory::setSyntheticCameraEnabled(true); }
    void TearDown() override
    {
        // First of all, so that no start or stop is still under way when the backends change.
        CameraStreamHub::shared().waitUntilIdle();
        CameraDirectory::setSyntheticCameraEnabled(false);
        CameraDirectory::setHardwareBackend(nullptr);
        ErrorReporter::setAlertPresenter(nullptr);
    }
};

// The condition is never true, so this waits the full time. It is for showing that something does
// not happen, where there is no sign to wait for.
void spin(std::chrono::milliseconds ms)
{
    qv::test::waitUntil([] { return false; }, ms);
}

} // namespace

TEST_F(CameraCaptureEngineTest, RecordsTheLargestFormatAtThirtyFramesAndDeliversBGRA)
{
    CameraCaptureEngine engine;
    FrameCounter got;
    engine.setFrameHandler(got.handler());
    testing::internal::CaptureStdout();
    engine.setupCamera(syntheticCamera());
    // The size is known from the set-up, before any frame has come.
    EXPECT_EQ(engine.activeVideoDimensions(), (CameraCaptureEngine::VideoDimensions { 640, 480 }));
    engine.startCapture();
    engine.startCapture(); // already started: nothing more
    // The flag and the frames arrive on their own, so both are waited for.
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return engine.isCapturing() && got.count() >= 3; }, kPatience));
    engine.stopCapture();
    // The stop finishes later than the call. Reading the console before the flag clears could miss
    // the "stopped" line.
    ASSERT_TRUE(qv::test::waitUntil([&] { return !engine.isCapturing(); }, kPatience));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Camera setup completed with device: Synthetic Camera\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Camera capture started\n"), std::string::npos);
    EXPECT_NE(out.find("Camera capture stopped\n"), std::string::npos);
    EXPECT_FALSE(CameraStreamHub::shared().isStreaming(kSynthetic));

    std::lock_guard lock(got.mutex);
    const auto& first = *got.frames[0]->pixelBuffer();
    EXPECT_EQ(first.width(), 640);
    EXPECT_EQ(first.height(), 480);
    // Row 240, pixel 160 of 640. The bytes are in BGRA order, so red is at index 2 and blue at
    // index 0.
    const uint8_t* red = first.row(240) + 160 * 4; // left half of the test picture
    EXPECT_NEAR(red[2], 255, 24);
    EXPECT_NEAR(red[0], 0, 24);
}

TEST_F(CameraCaptureEngineTest, StopBeforeTheStartHasFinishedLeavesNoCameraRunning)
{
    CameraCaptureEngine engine;
    FrameCounter got;
    engine.setFrameHandler(got.handler());
    engine.setupCamera(syntheticCamera());
    // The stop follows at once, normally before the camera has opened; repeated, so that a late
    // start of one round can also meet the next.
    for (int i = 0; i < 3; ++i) {
        engine.startCapture();
        engine.stopCapture();
    }
    CameraStreamHub::shared().waitUntilIdle();
    EXPECT_FALSE(CameraStreamHub::shared().isStreaming(kSynthetic));
    QCoreApplication::processEvents(); // the starts' and stops' steps on this thread, in order
    EXPECT_FALSE(engine.isCapturing());
    size_t frames = got.count();
    // A camera still running at 30 frames a second would deliver about three frames in this time.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(got.count(), frames);
}

TEST_F(CameraCaptureEngineTest,
    PreviewAndRecordingShareTheCameraAndPauseOrRestartHoldOnlyTheCameraFile)
{
    // Two engines on the same camera: only the second gets a writer, only the first a preview
    // layer.
    CameraCaptureEngine preview, recording;
    FrameCounter previewFrames, recordingFrames;
    preview.setFrameHandler(previewFrames.handler());
    recording.setFrameHandler(recordingFrames.handler());
    preview.setupCamera(syntheticCamera());
    recording.setupCamera(syntheticCamera());
    auto writer = attachWriter(recording);
    ASSERT_TRUE(writer->isWriting());
    auto layer = preview.createPreviewLayer();
    ASSERT_TRUE(layer);
    recording.setRecordingPaused(true); // the camera file skips frames, the handler still gets them
    preview.startCapture();
    recording.startCapture();
    ASSERT_TRUE(qv::test::waitUntil(
        [&] { return previewFrames.count() >= 3 && recordingFrames.count() >= 3; }, kPatience));
    // Two viewers on one stream: the second engine joined the open camera.
    EXPECT_EQ(CameraStreamHub::shared().viewerCount(kSynthetic), 2);
    EXPECT_TRUE(layer->latestFrame());
    EXPECT_EQ(writer->count(), 0u) << "paused: nothing reaches the camera file";

    recording.setRecordingPaused(false);
    ASSERT_TRUE(qv::test::waitUntil([&] { return writer->count() >= 2; }, kPatience))
        << "resumed: the file gets frames";

    // A pause and a screen stream's restart hold the file apart: the end of the one does not
    // lift the other.
    recording.setHeldForStreamRestart(true);
    recording.setRecordingPaused(true);
    recording.setHeldForStreamRestart(false);
    // Counted after the restart's hold has ended, with the pause alone in force. Three more frames
    // at the handler then serve as the clock: by that time an unheld file would have grown as
    // well.
    size_t held = writer->count();
    size_t seen = recordingFrames.count();
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return recordingFrames.count() >= seen + 3; }, kPatience));
    EXPECT_LE(writer->count(), held + 1) << "still paused: at most a frame already on its way";
    // Set before the pause is lifted, so that one of the two holds is in force at every moment.
    recording.setHeldForStreamRestart(true);
    recording.setRecordingPaused(false);
    held = writer->count();
    seen = recordingFrames.count();
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return recordingFrames.count() >= seen + 3; }, kPatience));
    EXPECT_LE(writer->count(), held + 1) << "still held for the restart";
    recording.setHeldForStreamRestart(false);
    // Two more, not one: a single frame could be the one that was already on its way when the hold
    // began.
    ASSERT_TRUE(qv::test::waitUntil([&] { return writer->count() >= held + 2; }, kPatience));

    recording.stopCapture();
    // Waits until the recording has let go of the camera, so that the frames counted from here on
    // come after it.
    CameraStreamHub::shared().waitUntilIdle();
    size_t before = previewFrames.count();
    // Again more than one frame, so that one already in delivery is not taken for a running
    // camera.
    ASSERT_TRUE(qv::test::waitUntil([&] { return previewFrames.count() > before + 1; }, kPatience))
        << "the preview keeps its camera when the recording lets go";
    preview.cleanup();
    CameraStreamHub::shared().waitUntilIdle();
    EXPECT_FALSE(CameraStreamHub::shared().isStreaming(kSynthetic));
    // Cleaning up forgets the set-up, unlike a mere stop.
    EXPECT_FALSE(preview.activeVideoDimensions());
}

TEST_F(CameraCaptureEngineTest, FlipMirrorsOnlyThePreviewAndSettlesOnTheLastValue)
{
    CameraCaptureEngine engine;
    EXPECT_FALSE(engine.createPreviewLayer()) << "no preview before set-up";
    // Set before there is a camera or a layer, so the value has to be kept until the layer is
    // made.
    engine.setFlipped(true);
    engine.setupCamera(syntheticCamera());
    auto layer = engine.createPreviewLayer();
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->isMirrored()) << "a layer made after the flip starts mirrored";

    // The recorded frames and the handler's are the camera's picture as it is.
    FrameCounter handled;
    engine.setFrameHandler(handled.handler());
    auto writer = attachWriter(engine);
    engine.startCapture();
    ASSERT_TRUE(qv::test::waitUntil(
        [&] { return writer->count() >= 2 && handled.count() >= 2; }, kPatience));
    engine.stopCapture();
    // After this the camera has let go, and the frames gathered are the ones to check.
    CameraStreamHub::shared().waitUntilIdle();
    EXPECT_TRUE(layer->isMirrored());
    for (const auto& frame : writer->frames())
        expectUnmirrored(*frame->pixelBuffer());
    {
        std::lock_guard lock(handled.mutex);
        for (const auto& frame : handled.frames)
            expectUnmirrored(*frame->pixelBuffer());
    }

    // From mirrored, three toggles give false, true, false. They are called back to back, so the
    // steps they schedule may run after the last of them.
    engine.toggleFlip();
    engine.toggleFlip();
    engine.toggleFlip();
    EXPECT_FALSE(engine.isFlipped());
    // Each scheduled step reads the flag when it runs: all three settle on the last value.
    EXPECT_TRUE(qv::test::waitUntil([&] { return !layer->isMirrored(); }, kPatience));
}

TEST_F(CameraCaptureEngineTest, EachFrameTheCameraDropsIsPrinted)
{
    // A reader that keeps the first frame for 200 ms: the camera (30 fps here) loses the
    // slots that pass meanwhile, at least four whole ones.
    CameraCaptureEngine engine;
    FrameCounter got;
    auto counting = got.handler();
    // Holds back the first frame only: the counter is still 0 then, because the frame is counted
    // after the wait. The wait runs from the frame's own capture time, so a frame that arrives
    // late is held for less.
    engine.setFrameHandler([&, counting](const SampleBufferRef& frame) {
        if (got.count() == 0)
            while (HostClock::now() - frame->presentationTime() < MediaTime::fromSeconds(0.2))
                std::this_thread::sleep_for(5ms);
        counting(frame);
    });
    engine.setupCamera(syntheticCamera());
    testing::internal::CaptureStdout();
    engine.startCapture();
    // The second frame shows that the reader is through with the first and that the camera went on
    // past the lost slots.
    bool sawNextFrame = qv::test::waitUntil([&] { return got.count() >= 2; }, kPatience);
    engine.stopCapture();
    CameraStreamHub::shared().waitUntilIdle();
    // Ends the console capture before the assertion, which may leave the test.
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(sawNextFrame);
    // At 30 frames a second a slot lasts 33 ms, so 200 ms spans six; asking for four leaves room
    // for the edges.
    EXPECT_GE(countOf(out, "Camera frame dropped\n"), 4) << out;
}

TEST_F(CameraCaptureEngineTest, CameraTheUserMayNotOpenSaysHowToAllowIt)
{
    // With the synthetic camera off, the locked one is the only camera there is.
    CameraDirectory::setSyntheticCameraEnabled(false);
    CameraDirectory::setHardwareBackend(std::make_shared<LockedCameraBackend>());
    auto presenter = std::make_shared<RecordingPresenter>();
    ErrorReporter::setAlertPresenter(presenter);
    EXPECT_EQ(CameraCaptureEngine::checkCameraPermission(), CameraAuthorizationStatus::denied);

    CameraCaptureEngine engine;
    // Caught by hand, not with EXPECT_THROW, because the code and the kind of permission matter as
    // well as the type.
    try {
        engine.setupCamera({ "/dev/video7", "Locked Webcam", "", CaptureDeviceKind::camera });
        FAIL() << "set up a camera the user may not open";
    } catch (const RecordingError& e) {
        EXPECT_EQ(e.code(), RecordingError::Code::permissionDenied);
        EXPECT_EQ(e.permissionType(), PermissionType::camera);
    }
    // The alert may come after the exception, so it is waited for; the assertion also guards the
    // access to the first title.
    ASSERT_TRUE(qv::test::waitUntil([&] { return !presenter->titles.empty(); }, kPatience));
    EXPECT_EQ(presenter->titles[0], "Camera Permission Required");
    EXPECT_NE(presenter->lastMessage.find("\"video\" group"), std::string::npos);
    EXPECT_FALSE(engine.currentDevice()) << "a failed set-up leaves the engine as it was";
}

TEST_F(CameraCaptureEngineTest, MissingCameraIsUnavailableAndNothingStarts)
{
    CameraCaptureEngine engine;
    engine.startCapture(); // nothing set up: nothing happens
    EXPECT_FALSE(engine.activeVideoDimensions());
    try {
        // No backend has this device: unlike the locked camera, it counts as unavailable and not
        // as forbidden.
        engine.setupCamera({ "/dev/video42", "Unplugged Webcam", "", CaptureDeviceKind::camera });
        FAIL();
    } catch (const RecordingError& e) {
        EXPECT_EQ(e.code(), RecordingError::Code::captureDeviceUnavailable);
    }
    CameraStreamHub::shared().waitUntilIdle();
    EXPECT_FALSE(engine.isCapturing());

    // Set up, then unplugged before the start: a line saying why, and no capture.
    engine.setupCamera(syntheticCamera());
    // Taken away after the set-up, so the failure falls to startCapture(), which reports it on the
    // console and does not throw.
    CameraDirectory::setSyntheticCameraEnabled(false);
    testing::internal::CaptureStdout();
    engine.startCapture();
    // The camera is opened apart from the call to startCapture(), so the line is sure to be there
    // only after this.
    CameraStreamHub::shared().waitUntilIdle();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("❌ Camera capture failed to start: No such camera: synthetic:0"),
        std::string::npos)
        << out;
    // Gives a wrongly scheduled "capturing" step time to show itself before the flag is checked.
    spin(50ms);
    EXPECT_FALSE(engine.isCapturing());
    EXPECT_FALSE(CameraStreamHub::shared().isStreaming(kSynthetic));

    // Plugged in again, the next start works.
    CameraDirectory::setSyntheticCameraEnabled(true);
    // No new set-up: the engine still has its device after the failed start.
    engine.startCapture();
    ASSERT_TRUE(qv::test::waitUntil([&] { return engine.isCapturing(); }, kPatience));
    engine.stopCapture();
    CameraStreamHub::shared().waitUntilIdle();
}
