/*
 * Drives the iOS device picker and its preview sheet against a synthetic backend. Devices are
 * plugged in and out through the fixture's backend, the capture engine built on it reports them,
 * and the picker and sheet are then checked through their widgets and accessors. Recordings are
 * started and stopped on the sheet, their outcome comes back through the delegate set on the fake
 * coordinator, and finished files are probed for codec, size and frames. Device changes and
 * recording results arrive later, so tests wait for them before reading further state.
 */
#include "ui/pickers/iOSDevicePreviewView.h"
#include "ui/pickers/iOSDeviceSelectorView.h"

#include "PickerFakes.h"
#include "TestSupport.h"
#include "platform/ios/SyntheticIOSDeviceBackend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <mutex>

using namespace std::chrono_literals;
using qv::platform::CaptureDevice;
using qv::platform::CaptureDeviceKind;
using qv::ui::iOSDevicePreviewView;
using qv::ui::iOSDeviceSelectorView;

namespace {

// An upper limit for waits on the engine, the preview and the encoder, not a delay. Waits that
// leave it out use waitUntil's own default.
constexpr auto kPatience = 30s;

// The id is what the backend's disconnect() takes, so two devices connected in one test need
// different ids. The model is the same for all of them.
CaptureDevice phone(const std::string& id, const std::string& name = "Test iPhone")
{
    return { id, name, "iPhone15,2", CaptureDeviceKind::iOSDevice };
}

// Collects the outcome of recordings. Nothing resets it within a test, so a second recording is
// awaited as started == 2 and ended() == 2.
struct Delegate : qv::iOSDeviceRecordingDelegate {
    std::mutex mutex;
    int started = 0;
    std::vector<std::filesystem::path> finished;
    std::vector<std::string> failures;
    void deviceRecordingDidStart() override { ++started; }
    void deviceRecordingDidFinish(const std::filesystem::path& url) override
    {
        finished.push_back(url);
    }
    // Keeps the text only, as the exception is passed by reference and need not outlive the call.
    void deviceRecordingDidFail(const std::exception& e) override { failures.push_back(e.what()); }
    // Counts failures as well as finished files, so a wait on it stops as soon as a recording
    // fails, and the test can then print the reason instead of running out of time.
    size_t ended() const { return finished.size() + failures.size(); }
};

// The first video stream in the probe's JSON. Without one the object is empty, its values read as
// an empty string or 0, and the callers' comparisons fail instead of crashing.
QJsonObject videoStream(const std::filesystem::path& file)
{
    auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(qv::test::probeJson(file, true)))
                   .object();
    for (const auto& stream : doc[QStringLiteral("streams")].toArray())
        if (stream.toObject()[QStringLiteral("codec_type")].toString() == QStringLiteral("video"))
            return stream.toObject();
    return {};
}

// Members are destroyed in reverse order, so the temporary home, declared first, goes last. The
// engine's initialiser uses the backend, which must therefore stay declared above it.
class iOSDevicePickerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Recordings without a configuration go to Videos under this home. XDG_CONFIG_HOME is set
        // too, since a value inherited from the environment would take precedence over the home's
        // own config folder.
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        fakes.coordinator->delegate = delegate;
    }
    // The callback captures the fixture, so a view must not outlive its test body. Showing the
    // view gives it a native window and lets isVisible() hold for its children.
    std::unique_ptr<iOSDeviceSelectorView> picker()
    {
        auto view = std::make_unique<iOSDeviceSelectorView>(
            fakes.coordinator, engine, [this] { ++closes; });
        view->show();
        return view;
    }
    qv::test::TempDir home;
    qv::test::PickerFakes fakes;
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<qv::platform::SyntheticIOSDeviceBackend> backend
        = std::make_shared<qv::platform::SyntheticIOSDeviceBackend>();
    std::shared_ptr<qv::iOSDeviceCaptureEngine> engine
        = std::make_shared<qv::iOSDeviceCaptureEngine>(backend);
    int closes = 0;
};

TEST(iOSDevicePreviewRules, DurationAndFileName)
{
    // Fractions are cut, not rounded (1.9 gives 00:01). The hours appear from 3600 on, and 3661 is
    // 3600 + 60 + 1, so 01:01:01. Hours may grow past two digits: 360000 / 3600 = 100.
    const std::pair<double, const char*> durations[]
        = { { 0, "00:00" }, { 59, "00:59" }, { 3599, "59:59" }, { 3600, "01:00:00" },
              { 3661, "01:01:01" }, { 1.9, "00:01" }, { 360000, "100:00:00" } };
    for (auto [seconds, text] : durations)
        EXPECT_EQ(iOSDevicePreviewView::formatDuration(seconds), QString::fromLatin1(text))
            << seconds;

    // A plain TEST without the fixture, so it has to set up its own home.
    qv::test::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    const auto when = std::chrono::system_clock::from_time_t(1741356309); // 2025-03-07 14:05:09 UTC
    // Without a configuration the file is a .mov in Videos; with one, its folder and format
    // decide. The time is in UTC, with hyphens in place of colons.
    EXPECT_EQ(iOSDevicePreviewView::outputURL(std::nullopt, when),
        home / "Videos" / "iOS-Recording-2025-03-07T14-05-09Z.mov");
    qv::RecordingConfiguration configuration(qv::RecordingMode::systemAudio(), home / "F");
    configuration.outputFormat = qv::OutputFormat::mp4;
    EXPECT_EQ(iOSDevicePreviewView::outputURL(configuration, when),
        home / "F" / "iOS-Recording-2025-03-07T14-05-09Z.mp4");
}

TEST_F(iOSDevicePickerTest, ADeviceThatCannotPreviewShowsTheBannerAndNoSheet)
{
    auto view = picker();
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("emptyState")));
    // This device was never connected to the backend, so the preview fails. The message is read
    // without a wait: the failure must be reported before startPreview returns.
    view->startPreview(phone("gone", "Lost iPhone"));
    EXPECT_EQ(view->errorMessage(),
        QStringLiteral("Failed to start preview: The device Lost iPhone is not connected"));
    EXPECT_EQ(view->sheet(), nullptr);
    // The banner: an orange warning symbol beside the message.
    auto* symbol = view->findChild<QLabel*>(QStringLiteral("errorBannerSymbol"));
    ASSERT_TRUE(symbol);
    EXPECT_TRUE(symbol->isVisibleTo(view.get()));
    const QImage warning = symbol->pixmap().toImage();
    // Orange is much red, some green and little blue. A grey symbol can't pass, as its red and
    // blue are equal and one bound needs over 200, the other under 60.
    const QColor middle = warning.pixelColor(warning.width() / 2, warning.height() * 3 / 4);
    EXPECT_GT(middle.red(), 200);
    EXPECT_GT(middle.green(), 100);
    EXPECT_LT(middle.blue(), 60);
    QTest::mouseClick(
        view->findChild<QAbstractButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

// The divider under the list, "Mute Audio", "Quality Preset" and the hint show only while
// devices are listed; under "No Devices Found" the empty state stands alone.
TEST_F(iOSDevicePickerTest, TheOptionsShowOnlyWhileDevicesAreListed)
{
    auto view = picker();
    QWindow* window = view->windowHandle();
    ASSERT_TRUE(window);
    // Finds a label by its exact text, or null. The assertions below show that these labels exist
    // even while hidden, which is why the later lambdas can call isVisible() on the result
    // unchecked.
    const auto label = [&](const char* text) {
        for (auto* each : view->findChildren<QLabel*>())
            if (each->text() == QString::fromUtf8(text))
                return static_cast<QWidget*>(each);
        return static_cast<QWidget*>(nullptr);
    };
    auto* mute = view->findChild<QCheckBox*>(QStringLiteral("muteAudio"));
    auto* options = view->findChild<QWidget*>(QStringLiteral("deviceOptions"));
    ASSERT_TRUE(mute && options && label("Mute Audio") && label("Quality Preset"));
    ASSERT_TRUE(options->findChild<QFrame*>(QStringLiteral("optionsDivider")));
    ASSERT_TRUE(label("If you are on a call, enable \u201cMute\u201d"));
    const auto optionsShown = [&] {
        return options->isVisible()
            && options->findChild<QFrame*>(QStringLiteral("optionsDivider"))->isVisible()
            && label("Mute Audio")->isVisible() && label("Quality Preset")->isVisible()
            && mute->isVisible();
    };
    const auto hintShown
        = [&] { return label("If you are on a call, enable \u201cMute\u201d")->isVisible(); };
    // Looked up afresh on each call and checked for null, so it also holds if the view removes the
    // empty state instead of hiding it.
    const auto emptyShown = [&] {
        auto* empty = view->findChild<QWidget*>(QStringLiteral("emptyState"));
        return empty && empty->isVisible();
    };

    EXPECT_TRUE(emptyShown());
    EXPECT_FALSE(options->isVisible());
    EXPECT_FALSE(label("Mute Audio")->isVisible());
    EXPECT_FALSE(hintShown());

    // A device: its row, then the divider and the options; the hint once Mute Audio is on.
    backend->connect(phone("a", "First iPhone"));
    ASSERT_TRUE(qv::test::waitUntil([&] { return view->rows().size() == 1; }));
    EXPECT_FALSE(emptyShown());
    EXPECT_TRUE(optionsShown());
    EXPECT_FALSE(hintShown());
    // The click goes to the window at the box's position, not straight to the box, so it also
    // fails if something else covers the box there.
    QTest::mouseClick(window, Qt::LeftButton, {}, mute->mapTo(view.get(), mute->rect().center()));
    ASSERT_TRUE(mute->isChecked());
    EXPECT_TRUE(hintShown());

    // Gone again: the empty state alone, though Mute Audio stays on.
    backend->disconnect("a");
    ASSERT_TRUE(qv::test::waitUntil([&] { return emptyShown(); }));
    EXPECT_TRUE(view->rows().empty());
    EXPECT_FALSE(options->isVisible());
    EXPECT_FALSE(hintShown());
    EXPECT_FALSE(label("Quality Preset")->isVisible());
}

// Only the row under the pointer is highlighted; leaving every row clears it.
TEST_F(iOSDevicePickerTest, TheRowUnderThePointerIsHighlighted)
{
    auto view = picker();
    backend->connect(phone("a", "First iPhone"));
    backend->connect(phone("b", "Second iPhone"));
    ASSERT_TRUE(qv::test::waitUntil([&] { return view->rows().size() == 2; }));
    auto* second = view->rows()[1];
    // The picture before hovering is the reference: it must differ while the pointer is over the
    // row and match exactly after it leaves.
    const QImage plain = second->grab().toImage();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(second, &enter);
    EXPECT_EQ(view->hoverIndex(), 1);
    EXPECT_NE(second->grab().toImage(), plain) << "the hovered row looks the same";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(second, &leave);
    EXPECT_EQ(view->hoverIndex(), -1);
    EXPECT_EQ(second->grab().toImage(), plain);
}

TEST_F(iOSDevicePickerTest, TheSyntheticDeviceIsPreviewedAndRecordedToAFileThatDecodes)
{
    auto view = picker();
    backend->connect(phone("synthetic"));
    // The wait's condition also stores the row, which appears only after the already open picker
    // hears of the device.
    QAbstractButton* row = nullptr;
    ASSERT_TRUE(qv::test::waitUntil(
        [&] { return (row = view->findChild<QAbstractButton*>(QStringLiteral("deviceRow"))); },
        kPatience));
    // Set before the click that opens the sheet, so that the preview and its recording use it; the
    // width and height below depend on it.
    view->setQuality(qv::iOSRecordingQuality::medium);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_NE(view->sheet(), nullptr);
    iOSDevicePreviewView* sheet = view->sheet();
    ASSERT_TRUE(qv::test::waitUntil([&] { return !sheet->previewImage().isNull(); }, kPatience));

    sheet->startRecording();
    EXPECT_TRUE(sheet->isRecording());
    ASSERT_TRUE(qv::test::waitUntil([&] { return delegate->started == 1; }, kPatience));
    ASSERT_TRUE(qv::test::waitUntil([&] { return sheet->recordingDuration() >= 1; }, kPatience));
    sheet->stopRecording();
    EXPECT_FALSE(sheet->isRecording());
    ASSERT_TRUE(qv::test::waitUntil([&] { return delegate->ended() == 1; }, kPatience));
    // ended() is 1 here, so if nothing finished there is exactly one failure, and front() has a
    // text to print.
    ASSERT_EQ(delegate->finished.size(), 1u) << delegate->failures.front();
    const auto file = delegate->finished.front();
    EXPECT_EQ(file.parent_path(), home / "Videos");
    EXPECT_EQ(file.extension(), ".mov");
    EXPECT_EQ(file.filename().string().find(':'), std::string::npos);
    const QJsonObject video = videoStream(file);
    EXPECT_EQ(video[QStringLiteral("codec_name")].toString(), QStringLiteral("h264"));
    EXPECT_EQ(
        video[QStringLiteral("width")].toInt(), 194); // the medium preset: half of 390, made even
    EXPECT_EQ(video[QStringLiteral("height")].toInt(), 422);
    // The count arrives as text; toInt() on the JSON value itself would give 0.
    EXPECT_GT(video[QStringLiteral("nb_read_frames")].toString().toInt(), 0);
}

TEST_F(iOSDevicePickerTest, TheSheetFollowsTheEngineAndCloseFinishesARunningRecording)
{
    backend->connect(phone("synthetic"));
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return engine->availableDevices().size() == 1; }, kPatience));
    qv::RecordingConfiguration configuration(qv::RecordingMode::systemAudio(), home.path());
    configuration.encoder = qv::VideoEncoder::h265;
    configuration.outputFormat = qv::OutputFormat::mp4;
    // Supplies the folder, encoder and format that the last checks expect: home itself, hevc and
    // .mp4, instead of Videos, h264 and .mov.
    fakes.coordinator->heldConfiguration = configuration;
    auto view = picker();
    view->startPreview(engine->availableDevices().front());
    iOSDevicePreviewView* sheet = view->sheet();
    ASSERT_NE(sheet, nullptr);

    // Unplugged while recording: the engine ends the recording, and so does the sheet.
    sheet->startRecording();
    ASSERT_TRUE(qv::test::waitUntil([&] { return delegate->started == 1; }, kPatience));
    backend->disconnect("synthetic");
    ASSERT_TRUE(qv::test::waitUntil([&] { return !sheet->isRecording(); }, kPatience));
    // Either outcome will do for the unplugged recording, but it must have ended before the next
    // one starts, or the counts below would mix the two.
    ASSERT_TRUE(qv::test::waitUntil([&] { return delegate->ended() == 1; }, kPatience));

    // Close while recording finishes the file.
    backend->connect(phone("synthetic"));
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return engine->availableDevices().size() == 1; }, kPatience));
    view->startPreview(engine->availableDevices().front());
    // Fetched again, as the earlier pointer belongs to the first preview.
    sheet = view->sheet();
    ASSERT_NE(sheet, nullptr);
    sheet->startRecording();
    ASSERT_TRUE(qv::test::waitUntil([&] { return delegate->started == 2; }, kPatience));
    // Frames are in the file once the sheet has counted a second.
    ASSERT_TRUE(qv::test::waitUntil([&] { return sheet->recordingDuration() >= 1; }, kPatience));
    // Searched for in the sheet, since the picker has a button of the same name. The engine must
    // have stopped when the click returns, and the picker's close callback runs once; only the
    // file is awaited.
    QTest::mouseClick(
        sheet->findChild<QAbstractButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    EXPECT_FALSE(engine->isRecording());
    EXPECT_EQ(closes, 1);
    ASSERT_TRUE(qv::test::waitUntil([&] { return delegate->ended() == 2; }, kPatience));
    ASSERT_EQ(delegate->finished.size() + delegate->failures.size(), 2u);
    ASSERT_FALSE(delegate->finished.empty()) << delegate->failures.back();
    const auto file = delegate->finished.back();
    EXPECT_EQ(file.parent_path(), home.path());
    EXPECT_EQ(file.extension(), ".mp4");
    EXPECT_EQ(videoStream(file)[QStringLiteral("codec_name")].toString(), QStringLiteral("hevc"));
}

TEST_F(iOSDevicePickerTest, AStartThatFailsIsShownInTheSheet)
{
    backend->connect(phone("synthetic"));
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return engine->availableDevices().size() == 1; }, kPatience));
    // The folder is never created, so the recording can't start.
    qv::RecordingConfiguration configuration(
        qv::RecordingMode::systemAudio(), home / "no such folder");
    fakes.coordinator->heldConfiguration = configuration;
    auto view = picker();
    view->startPreview(engine->availableDevices().front());
    // Captures the output of startRecording alone, so the message must be the first thing printed.
    // The failure is checked without a wait, and rfind from position 0 tests for a prefix.
    testing::internal::CaptureStdout();
    view->sheet()->startRecording();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(view->sheet()->isRecording());
    EXPECT_EQ(out.rfind("Failed to start recording: ", 0), 0u);
    EXPECT_TRUE(
        view->sheet()->errorText().startsWith(QStringLiteral("Failed to start recording: ")));
}

} // namespace
