// The iOS device engine: the USB backend as it is on Linux (listed, never captured), and the
// whole preview and recording flow with its delegate on the synthetic backend, checked by
// decoding the recorded file.

#include "capture/iOSDeviceCaptureEngine.h"
#include "model/RecordingError.h"
#include "platform/ios/SyntheticIOSDeviceBackend.h"
#include "platform/ios/UsbIOSDeviceBackend.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <mutex>

using namespace qv;
using namespace qv::platform;
using namespace std::chrono_literals;

namespace {

// How long a loaded machine may take to show a device, a frame or a finished file; the waits
// end as soon as it shows.
constexpr auto kPatience = 30s;

// Keeps what the engine reports about one recording. Since ended() adds successes and failures, a
// test can wait for either outcome and then check which it was; waiting for a success alone would
// use up the whole patience on a failure. A value above 1 would mean the end was announced twice.
struct Delegate : iOSDeviceRecordingDelegate {
    int started = 0;
    std::vector<std::filesystem::path> finished;
    std::vector<std::string> failures;
    void deviceRecordingDidStart() override { ++started; }
    void deviceRecordingDidFinish(const std::filesystem::path& url) override
    {
        finished.push_back(url);
    }
    void deviceRecordingDidFail(const std::exception& e) override { failures.push_back(e.what()); }
    int ended() const { return int(finished.size() + failures.size()); }
};

// Makes a device description without connecting anything. Tests also use it for devices the
// backend does not know, and the identifier is what ties it to a connected one.
CaptureDevice phone(const std::string& id, const std::string& name = "Test iPhone")
{
    return { id, name, "iPhone15,2", CaptureDeviceKind::iOSDevice };
}

// The start that a running recording refuses, with the error's text.
std::string refusalOf(const std::function<void()>& start)
{
    // Gives three distinguishable results: the text of an invalidConfiguration error, a text with
    // "wrong code" in front for another RecordingError, or the fixed text at the end if the start
    // returned normally. Exceptions of other types pass through to the test.
    try {
        start();
    } catch (const RecordingError& e) {
        if (e.code() != RecordingError::Code::invalidConfiguration)
            return "wrong code: " + std::string(e.what());
        return e.what();
    }
    return "(not refused)";
}

// A start while recording is ignored: it neither throws nor touches the running recording.
const std::string kIgnoredWhileRecording = "(not refused)";

std::string codecOf(const std::filesystem::path& file)
{
    // Reads the codec from the probe's JSON output. Only the first stream is looked at, so a movie
    // with sound has to list its picture first.
    auto doc
        = QJsonDocument::fromJson(QByteArray::fromStdString(qv::test::probeJson(file))).object();
    return doc["streams"].toArray()[0].toObject()["codec_name"].toString().toStdString();
}

} // namespace

TEST(iOSDeviceCaptureEngine, UsbDevicesAreListedButTheirScreensCannotBeCaptured)
{
    EXPECT_TRUE(UsbIOSDeviceBackend::isIOSProduct(0x12a8)); // iPhone
    EXPECT_TRUE(UsbIOSDeviceBackend::isIOSProduct(0x12ab)); // iPad
    EXPECT_FALSE(UsbIOSDeviceBackend::isIOSProduct(0x8600)); // a Mac's built-in hub
    EXPECT_FALSE(UsbIOSDeviceBackend::isIOSProduct(0x0250)); // a keyboard

    // Whether or not this machine lets us see its USB bus, listing never fails.
    iOSDeviceCaptureEngine engine;
    // The list may well be empty, and then the loop checks nothing; what counts is that the call
    // returns.
    for (const auto& d : engine.availableDevices())
        EXPECT_EQ(d.kind, CaptureDeviceKind::iOSDevice);
    // Only IOSCaptureUnavailableError is accepted here; another exception would fail the test. The
    // message is searched for a part of its text, so the rest of the wording may change.
    try {
        engine.startPreview(phone("usb:1-2"));
        FAIL() << "a USB device's screen was opened";
    } catch (const IOSCaptureUnavailableError& e) {
        EXPECT_NE(std::string(e.what()).find("not available on Linux"), std::string::npos);
    }
    EXPECT_FALSE(engine.isPreviewActive());
}

TEST(iOSDeviceCaptureEngine, ConnectedDeviceIsPreviewedAndRecordedInTheChosenCodec)
{
    qv::test::TempDir dir;
    // The test keeps its own pointer to the backend it gives the engine, as it plays the part of
    // the cable: it connects and disconnects devices behind the engine's back.
    auto backend = std::make_shared<SyntheticIOSDeviceBackend>();
    iOSDeviceCaptureEngine engine(backend);
    EXPECT_TRUE(engine.availableDevices().empty());
    // The device appears after the engine was created, so the list catches up a little later and
    // has to be waited for. Devices connected before the engine exists, as in the next test, are
    // listed at once.
    backend->connect(phone("synthetic-phone"));
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return engine.availableDevices().size() == 1; }, kPatience));

    std::mutex mutex;
    int previewFrames = 0;
    // The handler holds references to the mutex and the counter, so frames must not arrive once
    // these are gone; cleanup() at the end closes the preview first. Both the handler and the
    // waiting condition take the mutex, so the counter may be raised from another thread.
    engine.setPreviewFrameHandler([&](const SampleBufferRef&) {
        std::lock_guard lock(mutex);
        ++previewFrames;
    });
    engine.startPreview(engine.availableDevices()[0], iOSRecordingQuality::medium);
    EXPECT_TRUE(engine.isPreviewActive());
    engine.startPreview(phone("another"), iOSRecordingQuality::high); // running: ignored, no throw
    ASSERT_TRUE(qv::test::waitUntil(
        [&] {
            std::lock_guard l(mutex);
            return previewFrames >= 3;
        },
        kPatience));

    // Both codecs are recorded with one engine and under one running preview, which also shows
    // that a finished recording leaves the engine ready for the next.
    for (bool hevc : { false, true }) {
        SCOPED_TRACE(hevc ? "HEVC" : "H.264");
        auto delegate = std::make_shared<Delegate>();
        auto file = dir / (hevc ? "hevc.mov" : "h264.mov");
        engine.startRecording(
            engine.availableDevices()[0], file, iOSRecordingQuality::medium, true, hevc, delegate);
        EXPECT_TRUE(engine.isRecording());
        auto other = std::make_shared<Delegate>();
        // Recording: refused, the running recording, its file and its delegate stay.
        EXPECT_EQ(refusalOf([&] {
            // File, quality, codec and delegate all differ from the running recording. Had this
            // start taken effect, it would show in the codec, in a second file or in a call to the
            // other delegate, all of which are checked below.
            engine.startRecording(engine.availableDevices()[0], dir / "refused.mov",
                iOSRecordingQuality::low, false, false, other);
        }),
            kIgnoredWhileRecording);
        EXPECT_TRUE(engine.isRecording());
        // Stopping has to wait for the start to be announced. A recording stopped before its first
        // frame ends as a failure, and there would be no file to probe.
        ASSERT_TRUE(qv::test::waitUntil([&] { return delegate->started == 1; }, kPatience));
        engine.stopRecording();
        // The engine counts as idle as soon as stopRecording() returns, but the file is complete
        // only when the delegate hears of the end. It must not be read before that.
        EXPECT_FALSE(engine.isRecording());
        ASSERT_TRUE(qv::test::waitUntil([&] { return delegate->ended() == 1; }, kPatience));
        // Exactly one finished file is required before its path is read. If the recording failed
        // instead, the failure's text is printed.
        ASSERT_EQ(delegate->finished.size(), 1u)
            << (delegate->failures.empty() ? "" : delegate->failures[0]);
        EXPECT_EQ(delegate->finished[0], file);
        EXPECT_EQ(codecOf(file), hevc ? "hevc" : "h264");
        EXPECT_EQ(other->started + other->ended(), 0);
        EXPECT_FALSE(std::filesystem::exists(dir / "refused.mov"));
    }
    EXPECT_TRUE(engine.isPreviewActive()) << "recording leaves the preview running";
    engine.cleanup();
    EXPECT_FALSE(engine.isPreviewActive());
    EXPECT_FALSE(engine.currentDevice());
}

TEST(iOSDeviceCaptureEngine, UnpluggingTheRecordedDeviceEndsTheRecordingButNotThePreview)
{
    qv::test::TempDir dir;
    auto backend = std::make_shared<SyntheticIOSDeviceBackend>();
    backend->connect(phone("a"));
    backend->connect(phone("b", "Test iPad"));
    iOSDeviceCaptureEngine engine(backend);
    ASSERT_EQ(engine.availableDevices().size(), 2u);
    auto delegate = std::make_shared<Delegate>();
    // Preview and recording run on the same device, "a", so unplugging it concerns both and shows
    // how differently they react.
    engine.startPreview(phone("a"), iOSRecordingQuality::low);
    engine.startRecording(
        phone("a"), dir / "a.mov", iOSRecordingQuality::low, false, false, delegate);
    ASSERT_TRUE(qv::test::waitUntil([&] { return delegate->started == 1; }, kPatience));

    backend->disconnect("b"); // neither previewed nor recorded: only the list changes
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return engine.availableDevices().size() == 1; }, kPatience));
    EXPECT_TRUE(engine.isRecording());

    // Unplugging counts as a regular end: the delegate gets a finished file and no failure, in
    // contrast to a stream that breaks off. The preview stays active although its device has left
    // the list, so it takes cleanup() to close it.
    backend->disconnect("a");
    ASSERT_TRUE(qv::test::waitUntil([&] { return delegate->ended() == 1; }, kPatience));
    EXPECT_FALSE(engine.isRecording());
    EXPECT_EQ(delegate->finished.size(), 1u);
    EXPECT_TRUE(engine.availableDevices().empty());
    EXPECT_TRUE(engine.isPreviewActive());
    engine.cleanup();
}

TEST(iOSDeviceCaptureEngine, ARecordingThatBreaksOffTellsItsDelegateAndKeepsWhatItRecorded)
{
    qv::test::TempDir dir;
    auto backend = std::make_shared<SyntheticIOSDeviceBackend>();
    backend->connect(phone("a"));
    iOSDeviceCaptureEngine engine(backend);
    auto delegate = std::make_shared<Delegate>();
    // No preview was started here, so a recording does not depend on one.
    engine.startRecording(
        phone("a"), dir / "broken.mov", iOSRecordingQuality::low, false, false, delegate);
    ASSERT_TRUE(qv::test::waitUntil([&] { return delegate->started == 1; }, kPatience));

    // The device stays connected and only its stream ends with an error. At least one frame has
    // been written by then, which is why there is something to keep.
    backend->breakOff("a", "The device stopped streaming");
    ASSERT_TRUE(qv::test::waitUntil([&] { return delegate->ended() == 1; }, kPatience));
    EXPECT_FALSE(engine.isRecording());
    // The end arrives as a failure although a playable file exists. The message therefore has to
    // carry both the backend's reason and the path, as no finished call will name the file.
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0],
        "The recording broke off (The device stopped streaming). What was recorded is kept in "
            + (dir / "broken.mov").string());
    EXPECT_EQ(codecOf(dir / "broken.mov"), "h264") << "a movie that plays";
}

TEST(iOSDeviceCaptureEngine, FailuresReachTheDelegateOrTheCallerAndIdleStopsDoNothing)
{
    qv::test::TempDir dir;
    auto backend = std::make_shared<SyntheticIOSDeviceBackend>();
    backend->connect(phone("a"));
    iOSDeviceCaptureEngine engine(backend);
    auto delegate = std::make_shared<Delegate>();

    engine.stopRecording(); // not recording: nothing, no delegate call
    engine.cleanup();
    EXPECT_FALSE(engine.currentDevice());

    // Stopped before a single frame was written: the file is no movie, and the delegate
    // hears a failure, never a finished file.
    backend->holdFrames();
    // Frames are held back before the start and let go only after the stop, so none can slip into
    // the recording. With the calls in another order the result would depend on timing.
    engine.startRecording(
        phone("a"), dir / "empty.mov", iOSRecordingQuality::low, false, false, delegate);
    engine.stopRecording();
    backend->releaseFrames();
    ASSERT_TRUE(qv::test::waitUntil([&] { return delegate->ended() == 1; }, kPatience));
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0], "The recording stopped before any frame was written");
    EXPECT_TRUE(delegate->finished.empty());
    // The start is announced with the recorded frames and not by startRecording() itself, so this
    // delegate hears of an end without ever having heard of a start.
    EXPECT_EQ(delegate->started, 0);

    try {
        // Here the file cannot even be opened, so the error goes straight to the caller as an
        // exception. The engine must not remain in the recording state afterwards, or later starts
        // would be ignored.
        engine.startRecording(phone("a"), dir / "no such folder" / "x.mov",
            iOSRecordingQuality::low, false, false, delegate);
        FAIL() << "recorded into a folder that does not exist";
    } catch (const RecordingError& e) {
        EXPECT_EQ(e.code(), RecordingError::Code::encoderInitializationFailed);
    }
    EXPECT_FALSE(engine.isRecording());
    try {
        engine.startPreview(phone("gone", "Lost iPhone"));
        FAIL() << "previewed a device that is not connected";
    } catch (const IOSCaptureUnavailableError& e) {
        // The message uses the device's name, "Lost iPhone", and not its identifier "gone".
        EXPECT_EQ(std::string(e.what()), "The device Lost iPhone is not connected");
    }
    EXPECT_FALSE(engine.isPreviewActive());
}

TEST(iOSDeviceCaptureEngine, EachRecordingsEndBelongsToItAlone)
{
    qv::test::TempDir dir;
    auto backend = std::make_shared<SyntheticIOSDeviceBackend>();
    backend->connect(phone("a"));
    iOSDeviceCaptureEngine engine(backend);
    // One delegate per recording, so an end delivered to the wrong one shows up in the counts.
    auto first = std::make_shared<Delegate>();
    auto second = std::make_shared<Delegate>();
    auto third = std::make_shared<Delegate>();

    engine.startRecording(
        phone("a"), dir / "first.mov", iOSRecordingQuality::low, false, false, first);
    ASSERT_TRUE(qv::test::waitUntil([&] { return first->started == 1; }, kPatience));
    // The first recording's end is announced on this thread later, while the second runs.
    engine.stopRecording();
    // Follows the stop directly, with no wait between them. The first recording's end is thus
    // still to be announced when the second begins, and the engine has to keep the two apart by
    // more than its current state.
    engine.startRecording(
        phone("a"), dir / "second.mov", iOSRecordingQuality::low, false, false, second);
    // Waits for both events together, as their order is not fixed. Once they have happened, the
    // late end of the first recording has been dealt with and the check that the second still runs
    // means something.
    ASSERT_TRUE(qv::test::waitUntil(
        [&] { return first->ended() == 1 && second->started == 1; }, kPatience));
    EXPECT_EQ(first->finished.size(), 1u);
    EXPECT_TRUE(engine.isRecording()) << "the first recording's end ended the second";

    // Still recording: another start is refused and the second recording and its file stay.
    EXPECT_EQ(refusalOf([&] {
        engine.startRecording(
            phone("a"), dir / "third.mov", iOSRecordingQuality::low, false, false, third);
    }),
        kIgnoredWhileRecording);
    engine.stopRecording();
    EXPECT_FALSE(engine.isRecording());
    // The second recording must end on its own stop and with its own path, after both the late end
    // of the first and the ignored third start.
    ASSERT_TRUE(qv::test::waitUntil([&] { return second->ended() == 1; }, kPatience));
    ASSERT_EQ(second->finished.size(), 1u) << (second->failures.empty() ? "" : second->failures[0]);
    EXPECT_EQ(second->finished[0], dir / "second.mov");
    EXPECT_EQ(codecOf(dir / "second.mov"), "h264");
    EXPECT_EQ(third->started + third->ended(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "third.mov"));
}
