// The camera engine on the synthetic camera (real MJPEG decoding and scaling), and the engine's
// answers for cameras this user may not open or that are missing.

#include "capture/CameraCaptureEngine.h"
#include "model/RecordingError.h"
#include "platform/CameraDirectory.h"
#include "platform/CameraError.h"
#include "platform/CameraStreamHub.h"
#include "platform/SyntheticCameraBackend.h"
#include "services/ErrorReporter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace qv;
using namespace qv::platform;
using namespace std::chrono_literals;

namespace {

const std::string kSynthetic = SyntheticCameraBackend::kUniqueID;

CaptureDevice syntheticCamera()
{
    auto d = CameraDirectory::device(kSynthetic);
    return d ? d->device : CaptureDevice{};
}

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

// A camera this user may not open, as V4L2 lists a node without read access.
class LockedCameraBackend : public CameraBackend {
public:
    std::vector<CameraDeviceInfo> devices() override
    {
        CameraDeviceInfo d;
        d.device = {"/dev/video7", "Locked Webcam", "", CaptureDeviceKind::Camera};
        d.accessDenied = true;
        return {d};
    }
    std::unique_ptr<CameraSource> open(const std::string& id, const CameraFormat&) override
    {
        throw CameraError(CameraError::Kind::permissionDenied, "Cannot open camera " + id + ": Permission denied");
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
    bool showConfirmation(const std::string& title, const std::string& message, const std::string&,
                          const std::string&) override
    {
        titles.push_back(title);
        lastMessage = message;
        return false;
    }
};

class CameraCaptureEngineTest : public testing::Test {
protected:
    void SetUp() override { CameraDirectory::setSyntheticCameraEnabled(true); }
    void TearDown() override
    {
        CameraStreamHub::shared().waitUntilIdle();
        CameraDirectory::setSyntheticCameraEnabled(false);
        CameraDirectory::setHardwareBackend(nullptr);
        ErrorReporter::setAlertPresenter(nullptr);
    }
};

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
    EXPECT_EQ(engine.activeVideoDimensions(), (CameraCaptureEngine::VideoDimensions{640, 480}));
    engine.startCapture();
    engine.startCapture(); // already started: nothing more
    ASSERT_TRUE(qv::test::waitUntil([&] { return engine.isCapturing() && got.count() >= 3; }, 10s));
    engine.stopCapture();
    ASSERT_TRUE(qv::test::waitUntil([&] { return !engine.isCapturing(); }, 5s));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Camera setup completed with device: Synthetic Camera\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Camera capture started\n"), std::string::npos);
    EXPECT_NE(out.find("Camera capture stopped\n"), std::string::npos);
    EXPECT_FALSE(CameraStreamHub::shared().isStreaming(kSynthetic));

    std::lock_guard lock(got.mutex);
    const auto& first = *got.frames[0]->pixelBuffer();
    EXPECT_EQ(first.width(), 640);
    EXPECT_EQ(first.height(), 480);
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
    for (int i = 0; i < 3; ++i) {
        engine.startCapture();
        engine.stopCapture();
    }
    CameraStreamHub::shared().waitUntilIdle();
    EXPECT_FALSE(CameraStreamHub::shared().isStreaming(kSynthetic));
    qv::test::waitUntil([] { return false; }, 200ms);
    EXPECT_FALSE(engine.isCapturing());
    size_t frames = got.count();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(got.count(), frames);
}

TEST_F(CameraCaptureEngineTest, PreviewAndRecordingShareTheCameraAndThePauseSparesThePreview)
{
    CameraCaptureEngine preview, recording;
    FrameCounter previewFrames, recordingFrames;
    preview.setFrameHandler(previewFrames.handler());
    recording.setFrameHandler(recordingFrames.handler());
    preview.setupCamera(syntheticCamera());
    recording.setupCamera(syntheticCamera());
    auto layer = preview.createPreviewLayer();
    ASSERT_TRUE(layer);
    preview.startCapture();
    recording.startCapture();
    recording.setRecordingPaused(true); // the camera file skips frames, the handler still gets them
    ASSERT_TRUE(qv::test::waitUntil([&] { return previewFrames.count() >= 2 && recordingFrames.count() >= 2; }, 10s));
    EXPECT_EQ(CameraStreamHub::shared().viewerCount(kSynthetic), 2);
    EXPECT_TRUE(layer->latestFrame());

    recording.stopCapture();
    CameraStreamHub::shared().waitUntilIdle();
    size_t before = previewFrames.count();
    ASSERT_TRUE(qv::test::waitUntil([&] { return previewFrames.count() > before + 1; }, 5s))
        << "the preview keeps its camera when the recording lets go";
    preview.cleanup();
    CameraStreamHub::shared().waitUntilIdle();
    EXPECT_FALSE(CameraStreamHub::shared().isStreaming(kSynthetic));
    EXPECT_FALSE(preview.activeVideoDimensions());
}

TEST_F(CameraCaptureEngineTest, FlipMirrorsOnlyThePreviewAndSettlesOnTheLastValue)
{
    CameraCaptureEngine engine;
    EXPECT_FALSE(engine.createPreviewLayer()) << "no preview before set-up";
    engine.setFlipped(true);
    engine.setupCamera(syntheticCamera());
    auto layer = engine.createPreviewLayer();
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->isMirrored()) << "a layer made after the flip starts mirrored";
    engine.toggleFlip();
    engine.toggleFlip();
    engine.toggleFlip();
    qv::test::waitUntil([] { return false; }, 100ms);
    EXPECT_FALSE(engine.isFlipped());
    EXPECT_FALSE(layer->isMirrored());
}

TEST_F(CameraCaptureEngineTest, CameraTheUserMayNotOpenSaysHowToAllowIt)
{
    CameraDirectory::setSyntheticCameraEnabled(false);
    CameraDirectory::setHardwareBackend(std::make_shared<LockedCameraBackend>());
    auto presenter = std::make_shared<RecordingPresenter>();
    ErrorReporter::setAlertPresenter(presenter);
    EXPECT_EQ(CameraCaptureEngine::checkCameraPermission(), CameraAuthorizationStatus::denied);

    CameraCaptureEngine engine;
    try {
        engine.setupCamera({"/dev/video7", "Locked Webcam", "", CaptureDeviceKind::Camera});
        FAIL() << "set up a camera the user may not open";
    } catch (const RecordingError& e) {
        EXPECT_EQ(e.code(), RecordingError::Code::permissionDenied);
        EXPECT_EQ(e.permissionType(), PermissionType::camera);
    }
    ASSERT_TRUE(qv::test::waitUntil([&] { return !presenter->titles.empty(); }, 2s));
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
        engine.setupCamera({"/dev/video42", "Unplugged Webcam", "", CaptureDeviceKind::Camera});
        FAIL();
    } catch (const RecordingError& e) {
        EXPECT_EQ(e.code(), RecordingError::Code::captureDeviceUnavailable);
    }
    CameraStreamHub::shared().waitUntilIdle();
    EXPECT_FALSE(engine.isCapturing());

    // Set up, then unplugged before the start: a line saying why, and no capture.
    engine.setupCamera(syntheticCamera());
    CameraDirectory::setSyntheticCameraEnabled(false);
    testing::internal::CaptureStdout();
    engine.startCapture();
    CameraStreamHub::shared().waitUntilIdle();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("❌ Camera capture failed to start: No such camera: synthetic:0"), std::string::npos) << out;
    spin(50ms);
    EXPECT_FALSE(engine.isCapturing());
    EXPECT_FALSE(CameraStreamHub::shared().isStreaming(kSynthetic));

    // Plugged in again, the next start works.
    CameraDirectory::setSyntheticCameraEnabled(true);
    engine.startCapture();
    ASSERT_TRUE(qv::test::waitUntil([&] { return engine.isCapturing(); }, 5s));
    engine.stopCapture();
    CameraStreamHub::shared().waitUntilIdle();
}
