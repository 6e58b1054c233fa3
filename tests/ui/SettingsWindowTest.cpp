// The settings window on the offscreen platform: one window of a fixed size opening on
// General, its tabs, what each tab shows with empty settings and with odd stored values,
// that showing a tab writes nothing, the alpha section against a stand-in check, and launch
// at login in a temporary XDG_CONFIG_HOME.

#include "ui/settings/SettingsWindow.h"
#include "ui/pickers/PickerConfiguration.h"
#include "ui/settings/AlphaChannelSettingsSection.h"
#include "ui/settings/BlocklistView.h"
#include "ui/settings/ClickToZoomSettingsSection.h"
#include "ui/settings/ColorWell.h"
#include "ui/settings/CompactButton.h"
#include "ui/settings/CustomCursorSettingsSection.h"
#include "ui/settings/ElidedLabel.h"
#include "ui/settings/GeneralView.h"
#include "ui/settings/HotkeyView.h"
#include "ui/settings/OutputView.h"
#include "ui/settings/RecorderView.h"
#include "ui/settings/SPicker.h"
#include "ui/settings/SSteper.h"
#include "ui/settings/SToggle.h"
#include "ui/settings/SeparateLayersSettingsSection.h"
#include "ui/settings/SettingsText.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SliderRow.h"
#include "ui/settings/StepperArrows.h"
#include "ui/settings/SwitchButton.h"
#include "ui/settings/TaskbarPresence.h"

#include "SettingsTestSupport.h"
#include "platform/desktop/LaunchAtLogin.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSlider>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace qv;
using namespace qv::test;
using namespace qv::ui;

namespace {

// Adds two helpers to the shared fixture, whose SetUp gives each test its own settings store and
// config folder. The tests put values in the store and choose the alpha check before they build a
// view, then drive its controls and compare what it shows with what the store holds.
class SettingsWindowTest : public SettingsTest {
protected:
    // Takes ownership of a view made with new and shows it as its own top-level window, so the
    // view must have no parent that would also delete it. The returned pointer destroys the view
    // at the end of its scope, which the tests use to close one view before the next opens on
    // changed settings.
    template <class View> std::unique_ptr<View> show(View* view)
    {
        view->resize(432, 512);
        view->show();
        return std::unique_ptr<View>(view);
    }
    // Copying a FakeAlphaProbe shares its state, so a later probe.release() frees the very check
    // passed in here, even when that was a temporary. Release a held probe before replacing it:
    // TearDown releases only the current one, and a check still waiting on the old one would keep
    // running() above 0.
    void useProbe(const FakeAlphaProbe& fake)
    {
        probe = fake;
        // The function holds the state it was made from, so assigning the probe alone would leave
        // the services asking the old one.
        services.alphaSupport = probe.function();
    }
};

// Returns the whole file as text. A file that cannot be opened gives an empty string rather than
// an error, so a comparison with the expected content then simply fails.
std::string read(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keys that must stay absent after every tab has been shown. A setting added to a tab is
// covered by that test only once its key is listed here.
const char* const kEveryKeyShown[] = { "showInDock", "showInMenuBar", "encoder", "videoEncoder",
    "outputFormat", "videoQuality", "resolution", "frameRate", "enableAEC", "separateAudioTracks",
    "outputDirectory", "countdown", "autoStopMinutes", "backgroundColor", "customBackgroundColor",
    "preventSleep", "showPreview", "trimAfterRecord", "showCursor", "highlightCursor",
    "enableAlphaChannel", "alphaChannelCodec", "enableSeparateLayers", "enableClickToZoom",
    "zoomLevel", "zoomDuration", "clickThreshold", "enableCustomCursor", "cursorStyle",
    "cursorSize", "enableCursorScaleAnimation", "enableCursorRippleEffect", "cursorRippleColorRed",
    "cursorRippleColorGreen", "cursorRippleColorBlue", "hiddenApps" };

} // namespace

TEST_F(SettingsWindowTest, OneFixedWindowOpensOnGeneralAndSwitchesTabsFromTheSidebar)
{
    // The services go in on every call, but while a window is open a further call returns that
    // same window.
    SettingsWindow* window = SettingsWindow::present(services);
    EXPECT_EQ(SettingsWindow::present(services), window) << "one settings window per process";
    EXPECT_EQ(window->windowTitle(), "Settings");
    EXPECT_EQ(window->size(), QSize(600, 512));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    SettingsView* view = window->view();
    EXPECT_EQ(view->selectedItem(), "General");
    ASSERT_TRUE(view->detail());
    EXPECT_EQ(view->detail()->objectName(), "generalView");
    // Asserted rather than expected, because front() on an empty selection would be undefined.
    ASSERT_EQ(view->sidebar()->selectedItems().size(), 1);
    EXPECT_EQ(view->sidebar()->selectedItems().front()->text(), "General");

    QStringList rows;
    for (int i = 0; i < view->sidebar()->count(); ++i)
        rows << view->sidebar()->item(i)->text();
    EXPECT_EQ(rows, SettingsView::tabs());
    // The row order is spelled out as well as compared with tabs(), since the loop below pairs
    // each row with a detail name by its index.
    EXPECT_EQ(rows.join(QLatin1Char(',')), "General,Recorder,Output,Hotkey,Blocklist");

    const char* const detailNames[]
        = { "generalView", "recorderView", "outputView", "hotkeyView", "blocklistView" };
    for (int i = 0; i < 5; ++i) {
        // The click goes to the list's viewport: that is the widget that receives an item view's
        // mouse events, and visualItemRect() gives its rectangle in viewport coordinates.
        QTest::mouseClick(view->sidebar()->viewport(), Qt::LeftButton, {},
            view->sidebar()->visualItemRect(view->sidebar()->item(i)).center());
        EXPECT_EQ(view->selectedItem(), SettingsView::tabs()[i]);
        ASSERT_TRUE(view->detail());
        EXPECT_EQ(view->detail()->objectName(), detailNames[i]);
        EXPECT_TRUE(view->detail()->isVisible());
        EXPECT_EQ(window->size(), QSize(600, 512)) << "whichever tab is shown";
    }
    // An empty selection is a state the view must handle: the selected item becomes an empty
    // string and the detail pointer null, so callers cannot count on a detail being there.
    view->sidebar()->clearSelection();
    EXPECT_EQ(view->selectedItem(), "");
    EXPECT_FALSE(view->detail()) << "no tab without a selection";

    window->close();
    // The window may outlive close() for a while. Without this wait, present() could hand back the
    // old window, still without a selection, instead of a new one on General.
    EXPECT_TRUE(waitUntil([] { return !SettingsWindow::current(); }));
    SettingsWindow* again = SettingsWindow::present(services);
    EXPECT_EQ(again->view()->selectedItem(), "General") << "a new window opens on General again";
    again->close();
    // Leaves no window behind for the next test's present() to find.
    waitUntil([] { return !SettingsWindow::current(); });
}

// Defaults have to be shown without being stored. The test visits each tab in one window and then
// asks the store whether any key exists, so even writing a value equal to its default counts as a
// failure.
TEST_F(SettingsWindowTest, ShowingEveryTabWithEmptySettingsWritesNothing)
{
    SettingsWindow* window = SettingsWindow::present(services);
    for (const QString& tab : SettingsView::tabs()) {
        window->view()->setSelectedItem(tab);
        if (tab == QLatin1String("Recorder")) {
            auto* recorder = static_cast<RecorderView*>(window->view()->detail());
            // The answer to the alpha check can itself write to the store, as it does when it
            // turns a stored "on" off. The test waits for it here so that a late write cannot slip
            // past the checks below.
            ASSERT_TRUE(waitUntil([&] { return recorder->alphaSection()->answeredChecks() > 0; }));
        }
    }
    for (const char* key : kEveryKeyShown)
        EXPECT_FALSE(stored(key)) << key;
    // Launch at login is kept in a file, not in the store, so it needs its own check. The path
    // lies in the test's XDG_CONFIG_HOME.
    EXPECT_FALSE(std::filesystem::exists(platform::LaunchAtLogin::entryFile()));
    window->close();
    waitUntil([] { return !SettingsWindow::current(); });
}

// Goes through three stages: the defaults of an empty store, stored values that match no entry,
// and the output folder. The first view is closed before the odd values are stored, so the second
// reads them as it is built.
TEST_F(SettingsWindowTest, OutputTabDefaultsFallbacksAndFolder)
{
    {
        auto output = show(new OutputView(services));
        EXPECT_FALSE(output->echoCancellationToggle()->isOn());
        EXPECT_FALSE(output->separateTracksToggle()->isOn());
        EXPECT_TRUE(output->echoCancellationToggle()->infoButton());
        EXPECT_EQ(output->resolutionPicker()->currentText(), "Normal (1x)");
        EXPECT_EQ(output->frameRatePicker()->currentText(), "60 FPS");
        EXPECT_EQ(output->qualityPicker()->currentText(), "High");
        EXPECT_EQ(output->formatPicker()->currentText(), "MOV");
        EXPECT_EQ(output->encoderPicker()->currentText(), "H.265 (HEVC)");
        EXPECT_EQ(output->folderLabel()->text(), "Not set");
        EXPECT_EQ(output->resolutionPicker()->choiceLabels().join(QLatin1Char(',')),
            "Low (0.5x),Normal (1x),High (Native)");
        EXPECT_EQ(output->frameRatePicker()->choiceLabels().join(QLatin1Char(',')),
            "10 FPS,15 FPS,24 FPS,30 FPS,60 FPS,90 FPS,120 FPS,144 FPS,240 FPS");
        EXPECT_EQ(
            output->qualityPicker()->choiceLabels().join(QLatin1Char(',')), "Low,Medium,High");
        EXPECT_EQ(output->formatPicker()->choiceLabels().join(QLatin1Char(',')), "MOV,MP4");
        EXPECT_EQ(
            output->encoderPicker()->choiceLabels().join(QLatin1Char(',')), "H.264,H.265 (HEVC)");
    }

    // Unknown stored values read as the fallbacks and stay stored until the user picks.
    store().setValue(QStringLiteral("outputFormat"), QStringLiteral("avi"));
    // 0.5 belongs to no quality on offer; Medium, for one, is stored as 0.7.
    store().setValue(QStringLiteral("videoQuality"), 0.5);
    store().setValue(QStringLiteral("resolution"), 7);
    store().setValue(QStringLiteral("videoEncoder"), QStringLiteral("vp9"));
    store().setValue(QStringLiteral("frameRate"), 50);
    auto output = show(new OutputView(services));
    // The fallback for an unknown value is not the default for an absent one: with nothing stored
    // the format reads MOV, but "avi" reads MP4.
    EXPECT_EQ(output->formatPicker()->currentText(), "MP4");
    EXPECT_EQ(output->qualityPicker()->currentText(), "High");
    EXPECT_EQ(output->resolutionPicker()->currentText(), "Normal (1x)");
    EXPECT_EQ(output->encoderPicker()->currentText(), "H.265 (HEVC)");
    // The frame rate has no fallback, unlike the four pickers above: a number outside the list
    // leaves the picker's text empty.
    EXPECT_EQ(output->frameRatePicker()->currentText(), "") << "50 is no entry";
    EXPECT_EQ(store().value(QStringLiteral("outputFormat")), QVariant(QStringLiteral("avi")));
    EXPECT_EQ(store().value(QStringLiteral("frameRate")), QVariant(50));
    // Picking goes by the label, while the store receives the value behind it: "MOV" is kept as
    // "mov", "30 FPS" as 30 and "Medium" as 0.7.
    ASSERT_TRUE(output->formatPicker()->pick(QStringLiteral("MOV")));
    EXPECT_EQ(store().value(QStringLiteral("outputFormat")), QVariant(QStringLiteral("mov")));
    ASSERT_TRUE(output->frameRatePicker()->pick(QStringLiteral("30 FPS")));
    EXPECT_EQ(store().value(QStringLiteral("frameRate")).toInt(), 30);
    ASSERT_TRUE(output->qualityPicker()->pick(QStringLiteral("Medium")));
    EXPECT_EQ(store().value(QStringLiteral("videoQuality")).toDouble(), 0.7);

    // The folder: a cancelled dialog changes nothing, a chosen one shows its name.
    output->resize(300, 512); // narrow: the long name is cut at its end
    const QString chosen = QString::fromStdString((dir / "Movies" / "Captures").string());
    chosenFolder = std::nullopt;
    output->updateOutputDirectory();
    EXPECT_FALSE(stored("outputDirectory"));
    chosenFolder = chosen;
    QTest::mouseClick(output->selectFolderButton(), Qt::LeftButton);
    EXPECT_EQ(store().value(QStringLiteral("outputDirectory")), QVariant(chosen));
    // Only the last part of the path is shown: ".../Movies/Captures" appears as "Captures". The
    // folder is never created here, so choosing it does not depend on its existence.
    EXPECT_EQ(output->folderLabel()->text(), "Currently set to \"Captures\"");
    chosenFolder = std::nullopt;
    output->updateOutputDirectory();
    EXPECT_EQ(store().value(QStringLiteral("outputDirectory")), QVariant(chosen));
    // Two hundred letters cannot fit a view 300 pixels wide, so the label must shorten them. The
    // value goes straight into the store, which also shows that an open view follows it.
    store().setValue(QStringLiteral("outputDirectory"),
        chosen + QStringLiteral("/") + QString(200, QLatin1Char('n')));
    // shownText() is the text as cut to fit, so it is where the ellipsis can be seen.
    EXPECT_TRUE(output->folderLabel()->shownText().endsWith(QStringLiteral("…")));
}

// One choice lives under two keys, and both have to agree for a recording to use what the user
// picked. The test follows the choice from the picker through both keys into a built recording
// configuration.
TEST_F(SettingsWindowTest, TheEncoderChoiceIsTheOneRecordingsUse)
{
    auto output = show(new OutputView(services));
    ASSERT_TRUE(output->encoderPicker()->pick(QStringLiteral("H.264")));
    EXPECT_EQ(store().value(QStringLiteral("videoEncoder")), QVariant(QStringLiteral("h264")));
    EXPECT_EQ(store().value(QStringLiteral("encoder")), QVariant(QStringLiteral("h264")));
    // The configuration is built from the same store. System audio is a mode that can be made
    // without a display or window to record.
    const auto configuration
        = PickerConfiguration::build(RecordingMode::systemAudio(), std::nullopt, store());
    EXPECT_EQ(configuration.encoder, VideoEncoder::h264) << "a recording takes the choice";

    // A choice made elsewhere (the recording windows' key) shows here.
    store().setValue(QStringLiteral("videoEncoder"), QStringLiteral("h265"));
    // Both keys held h264 until only videoEncoder was changed, so it is this key that the open
    // picker follows.
    EXPECT_EQ(output->encoderPicker()->currentText(), "H.265 (HEVC)");
}

// Holding an arrow of Countdown or Auto-stop, pressed through the window, steps once at the
// press and then again and again until the release; held at a bound it stays there.
TEST_F(SettingsWindowTest, HoldingAStepperArrowRepeatsItsStep)
{
    // Each pair gives a stepper's object name and the key it stores under.
    const std::pair<const char*, const char*> steppers[]
        = { { "countdownStepper", "countdown" }, { "autoStopStepper", "autoStopMinutes" } };
    for (const auto& [name, key] : steppers) {
        SCOPED_TRACE(name);
        // A known start at the lower bound, so the single step at the press gives exactly 1.
        store().setValue(QString::fromLatin1(key), 0);
        auto recorder = show(new RecorderView(services));
        auto* row = recorder->findChild<SSteper*>(QString::fromLatin1(name));
        ASSERT_TRUE(row);
        StepperArrows* arrows = row->stepper();
        QWindow* window = recorder->windowHandle();
        // A widget has a window handle only once its native window exists, which show() has
        // brought about. The presses go to this handle, so Qt itself has to find the arrows under
        // the pointer.
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(recorder.get()));
        const auto value = [&] { return store().value(QString::fromLatin1(key)).toInt(); };
        // Three pixels inside the top edge lies on the up arrow, and three inside the bottom edge
        // on the down arrow. Both points are mapped to the recorder view, because the press is
        // given in the window's coordinates.
        const QPoint upArrow = arrows->mapTo(recorder.get(), QPoint(arrows->width() / 2, 3));
        const QPoint downArrow
            = arrows->mapTo(recorder.get(), QPoint(arrows->width() / 2, arrows->height() - 3));

        QTest::mousePress(window, Qt::LeftButton, {}, upArrow);
        EXPECT_EQ(value(), 1) << "one step at the press";
        // The press accounts for 1, so reaching 4 takes at least three repeats while the button
        // stays down.
        EXPECT_TRUE(waitUntil([&] { return value() >= 4; })) << value();
        QTest::mouseRelease(window, Qt::LeftButton, {}, upArrow);
        EXPECT_EQ(arrows->heldStep(), 0);
        // Read after the release, because the number of repeats depends on timing. The checks that
        // follow compare with this value instead of a fixed one.
        const int released = value();
        EXPECT_EQ(row->field()->text(), QString::number(released));
        // Passes only when the wait runs out without a change, so it always costs the full 600 ms
        // when all is well. It has to stay longer than the pause between repeats to show that they
        // have stopped.
        EXPECT_FALSE(waitUntil([&] { return value() != released; }, std::chrono::milliseconds(600)))
            << "the steps go on after the release";

        // Down to the lower bound, where the held arrow keeps it.
        QTest::mousePress(window, Qt::LeftButton, {}, downArrow);
        EXPECT_TRUE(waitUntil([&] { return value() == 0; })) << value();
        // The button is still down here: for 400 ms the value must neither fall below 0 nor wrap
        // round to some other number.
        EXPECT_FALSE(waitUntil([&] { return value() != 0; }, std::chrono::milliseconds(400)));
        // The sign gives the direction of the held arrow, -1 for down, and 0 means none is held.
        // Reaching the bound does not end the hold; only the release does.
        EXPECT_EQ(arrows->heldStep(), -1);
        QTest::mouseRelease(window, Qt::LeftButton, {}, downArrow);
        EXPECT_EQ(arrows->heldStep(), 0);
    }
}

// The first view covers the defaults and leaves a colour in the store. The second opens on that
// colour together with values that are out of range or unknown.
TEST_F(SettingsWindowTest, RecorderTabDefaultsSteppersBackgroundAndColour)
{
    {
        auto recorder = show(new RecorderView(services));
        EXPECT_EQ(recorder->countdownStepper()->field()->text(), "0");
        EXPECT_EQ(recorder->autoStopStepper()->field()->text(), "0");
        EXPECT_EQ(recorder->autoStopStepper()->field()->width(), 60);
        EXPECT_TRUE(recorder->autoStopStepper()->infoButton());
        EXPECT_EQ(recorder->backgroundPicker()->currentText(), "Wallpaper");
        EXPECT_TRUE(recorder->preventSleepToggle()->isOn());
        EXPECT_EQ(recorder->preventSleepToggle()->titleLabel()->text(),
            "Prevent the computer from sleeping while recording");
        EXPECT_TRUE(recorder->showPreviewToggle()->isOn());
        EXPECT_FALSE(recorder->trimAfterRecordToggle()->isOn());
        EXPECT_FALSE(recorder->showCursorToggle()->isOn());
        EXPECT_FALSE(recorder->highlightCursorToggle()->isOn());
        EXPECT_EQ(recorder->customBackgroundColorWell()->color(), QColor(Qt::black));

        // Steppers stop at their bounds; a stored 150 shows until stepped.
        recorder->countdownStepper()->stepper()->stepDown();
        EXPECT_EQ(store().value(QStringLiteral("countdown")).toInt(), 0);
        // 999 is the upper bound of auto-stop, so the step up must leave it alone. Countdown ends
        // at 99 instead, as the second view shows.
        store().setValue(QStringLiteral("autoStopMinutes"), 999);
        recorder->autoStopStepper()->stepper()->stepUp();
        EXPECT_EQ(store().value(QStringLiteral("autoStopMinutes")).toInt(), 999);
        ASSERT_TRUE(recorder->backgroundPicker()->pick(QStringLiteral("Gray")));
        EXPECT_EQ(
            store().value(QStringLiteral("backgroundColor")), QVariant(QStringLiteral("gray")));

        // A half-transparent colour is stored with its opacity.
        recorder->customBackgroundColorWell()->pick(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
        // The colour is read back by the second view below, so it has to be stored before this
        // scope ends.
        EXPECT_TRUE(stored("customBackgroundColor"));
    }
    store().setValue(QStringLiteral("countdown"), 150);
    store().setValue(QStringLiteral("backgroundColor"), QStringLiteral("plaid"));
    auto recorder = show(new RecorderView(services));
    EXPECT_EQ(recorder->countdownStepper()->field()->text(), "150");
    recorder->countdownStepper()->stepper()->stepUp();
    // A step from an out-of-range value lands on the nearest bound: up from 150 gives 99, not 151.
    // Until that step the field showed 150 unchanged.
    EXPECT_EQ(store().value(QStringLiteral("countdown")).toInt(), 99);
    // An unknown background leaves the picker's text empty instead of falling back to Wallpaper,
    // which is shown only when nothing is stored.
    EXPECT_EQ(recorder->backgroundPicker()->currentText(), "");
    const QColor shown = recorder->customBackgroundColorWell()->color();
    // The tolerance leaves room for the rounding of colour components on their way into the store
    // and back.
    EXPECT_NEAR(shown.alphaF(), 0.5, 0.01) << "the colour comes back with its opacity";
    EXPECT_NEAR(shown.blueF(), 0.6, 0.01);
}

// Takes the section through a check that is still out, a supported machine, stored codecs it
// cannot offer, and machines without alpha support. The codec left in the store by one part is
// used by the next, so the order of the parts matters.
TEST_F(SettingsWindowTest, TheAlphaSectionFollowsTheCheck)
{
    // Held: until the check answers, the section shows the unsupported look.
    useProbe(FakeAlphaProbe(withHEVCAlpha(), true));
    store().setValue(QStringLiteral("enableAlphaChannel"), true);
    {
        auto section = show(new AlphaChannelSettingsSection(services));
        // The section was built and shown while the probe is still blocked, so the check cannot be
        // running on the thread that shows the view. The stored "on" is not yet touched.
        EXPECT_FALSE(section->enableToggle()->switchButton()->isEnabled());
        EXPECT_TRUE(section->warningRow()->isVisible());
        EXPECT_EQ(
            section->warningRow()->findChild<QLabel*>(QStringLiteral("alphaWarningText"))->text(),
            "Requires an HEVC encoder with alpha");
        EXPECT_FALSE(section->codecPicker()->isVisible());
        // Works on the probe handed to useProbe() above, since both copies share one state.
        probe.release();
        ASSERT_TRUE(waitUntil([&] { return section->answeredChecks() > 0; }));
        EXPECT_TRUE(section->enableToggle()->switchButton()->isEnabled());
        EXPECT_FALSE(section->warningRow()->isVisible());
        EXPECT_TRUE(section->codecPicker()->isVisible());
        EXPECT_EQ(section->codecPicker()->choiceLabels().join(QLatin1Char(',')),
            "HEVC with Alpha,ProRes 4444,ProRes 4444 XQ");
        EXPECT_EQ(section->codecPicker()->currentText(), "HEVC with Alpha");
        EXPECT_EQ(store().value(QStringLiteral("enableAlphaChannel")), QVariant(true));
        // HEVC with Alpha is shown as the default although no codec is stored, and showing it does
        // not store it.
        EXPECT_FALSE(stored("alphaChannelCodec"));

        ASSERT_TRUE(section->codecPicker()->pick(QStringLiteral("ProRes 4444")));
        EXPECT_EQ(store().value(QStringLiteral("alphaChannelCodec")),
            QVariant(QStringLiteral("proRes4444")));
        store().setValue(QStringLiteral("alphaChannelCodec"), QStringLiteral("proRes4444XQ"));
        EXPECT_EQ(section->codecPicker()->currentText(), "ProRes 4444 XQ");
        QTest::mouseClick(section->enableToggle()->switchButton(), Qt::LeftButton);
        // Hiding the picker keeps the stored codec, so switching alpha on again can bring back the
        // same choice.
        EXPECT_FALSE(section->codecPicker()->isVisible()) << "switched off, the codec goes";
        EXPECT_EQ(store().value(QStringLiteral("alphaChannelCodec")),
            QVariant(QStringLiteral("proRes4444XQ")));
    }

    // A stored codec that names none reads as HEVC with alpha, and one this machine cannot
    // encode as the first it can; neither is written back.
    struct Stored {
        ui::AlphaSupport support;
        const char* codec;
        const char* labels;
    };
    const Stored cases[] = {
        { withHEVCAlpha(), "av1Alpha", "HEVC with Alpha,ProRes 4444,ProRes 4444 XQ" },
        { { true, { AlphaVideoCodec::hevcWithAlpha } }, "proRes4444XQ", "HEVC with Alpha" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        useProbe(FakeAlphaProbe(c.support));
        // The click above switched alpha off, so it has to be switched on again for the codec to
        // matter.
        store().setValue(QStringLiteral("enableAlphaChannel"), true);
        store().setValue(QStringLiteral("alphaChannelCodec"), QLatin1String(c.codec));
        auto section = show(new AlphaChannelSettingsSection(services));
        ASSERT_TRUE(waitUntil([&] { return section->answeredChecks() > 0; }));
        EXPECT_EQ(section->codecPicker()->choiceLabels().join(QLatin1Char(',')), c.labels);
        EXPECT_EQ(section->codecPicker()->currentText(), "HEVC with Alpha");
        // The picker shows HEVC with Alpha in both cases while the store keeps, for example,
        // "proRes4444XQ". Only a pick by the user replaces it.
        EXPECT_EQ(
            store().value(QStringLiteral("alphaChannelCodec")), QVariant(QLatin1String(c.codec)));
    }

    // ProRes 4444 alone, or no alpha codec at all: no recording takes an alpha channel, so the
    // switch is disabled, warned, and a stored "on" turned off.
    for (const auto& support : { proResOnly(), noAlpha() }) {
        SCOPED_TRACE(support.supportedAlphaCodecs.size());
        useProbe(FakeAlphaProbe(support));
        // Set again in each round, because the round before ends with the check having turned it
        // off.
        store().setValue(QStringLiteral("enableAlphaChannel"), true);
        auto section = show(new AlphaChannelSettingsSection(services));
        ASSERT_TRUE(waitUntil([&] { return section->answeredChecks() > 0; }));
        EXPECT_EQ(store().value(QStringLiteral("enableAlphaChannel")), QVariant(false));
        EXPECT_FALSE(section->enableToggle()->switchButton()->isEnabled());
        EXPECT_TRUE(section->warningRow()->isVisible());
        EXPECT_FALSE(section->codecPicker()->isVisible());
        // This codec was left by the last stored case above. It stays both when the machine can
        // encode it and when it can encode none; the check resets the switch alone.
        EXPECT_EQ(store().value(QStringLiteral("alphaChannelCodec")),
            QVariant(QStringLiteral("proRes4444XQ")))
            << "the stored codec is left alone";
    }
}

// The reset of a stored "on" must not depend on the tab staying open. The probe is held so that
// the view is certain to be gone before the answer arrives.
TEST_F(SettingsWindowTest, TheRecorderTabsCheckResetsAlphaEvenAfterTheTabHasGone)
{
    useProbe(FakeAlphaProbe(proResOnly(), true));
    store().setValue(QStringLiteral("enableAlphaChannel"), true);
    show(new RecorderView(services)).reset(); // shown, then gone before the answer
    // Still on at this point, so closing the tab is not what turns it off; the answer below is.
    EXPECT_EQ(store().value(QStringLiteral("enableAlphaChannel")), QVariant(true));
    probe.release();
    // No section is left to count answers, so the test waits on the number of checks still
    // running.
    ASSERT_TRUE(waitUntil([] { return AlphaSupportCheck::running() == 0; }));
    EXPECT_EQ(store().value(QStringLiteral("enableAlphaChannel")), QVariant(false));

    // With a supported machine the stored "on" stays.
    useProbe(FakeAlphaProbe(withHEVCAlpha()));
    store().setValue(QStringLiteral("enableAlphaChannel"), true);
    auto recorder = show(new RecorderView(services));
    // The recorder view and its alpha section each have their own record of the answer, so the
    // test waits for both before it looks at the store.
    ASSERT_TRUE(waitUntil([&] {
        return recorder->alphaSupport().isAlphaChannelSupported
            && recorder->alphaSection()->answeredChecks() > 0;
    }));
    EXPECT_EQ(store().value(QStringLiteral("enableAlphaChannel")), QVariant(true));
}

// Opens the zoom section through its switch, drives each slider to both ends, and then checks that
// a stored value off the slider's grid survives until the slider is moved.
TEST_F(SettingsWindowTest, ClickToZoomAndSeparateLayersSections)
{
    auto recorder = show(new RecorderView(services));
    ClickToZoomSettingsSection* zoom = recorder->clickToZoomSection();
    EXPECT_FALSE(zoom->enableToggle()->isOn());
    EXPECT_FALSE(zoom->sliders()->isVisible());
    QTest::mouseClick(zoom->enableToggle()->switchButton(), Qt::LeftButton);
    ASSERT_TRUE(zoom->sliders()->isVisible());
    EXPECT_EQ(zoom->zoomLevelRow()->valueLabel()->text(), "2.0x");
    EXPECT_EQ(zoom->durationRow()->valueLabel()->text(), "0.5s");
    EXPECT_EQ(zoom->clickThresholdRow()->valueLabel()->text(), "0.5s");
    // The three rows show their defaults without storing them; opening the section does not count
    // as a choice.
    EXPECT_FALSE(stored("zoomLevel"));

    struct End {
        // The row under test with the key it writes, the exact values expected at its two ends,
        // and the label for each.
        SliderRow* row;
        const char* key;
        double low, high;
        const char* lowText;
        const char* highText;
    };
    for (const End& end : { End { zoom->zoomLevelRow(), "zoomLevel", 1.5, 3.0, "1.5x", "3.0x" },
             End { zoom->durationRow(), "zoomDuration", 0.3, 1.0, "0.3s", "1.0s" },
             End { zoom->clickThresholdRow(), "clickThreshold", 0.3, 2.0, "0.3s", "2.0s" } }) {
        SCOPED_TRACE(end.key);
        // A slider reports only a change of value, so the test goes to the maximum first and the
        // minimum second. Each default lies strictly between the ends, so both moves are real
        // changes and both are stored.
        end.row->slider()->setValue(end.row->slider()->maximum());
        EXPECT_EQ(store().value(QLatin1String(end.key)).toDouble(), end.high);
        EXPECT_EQ(end.row->valueLabel()->text(), end.highText);
        end.row->slider()->setValue(end.row->slider()->minimum());
        EXPECT_EQ(store().value(QLatin1String(end.key)).toDouble(), end.low);
        EXPECT_EQ(end.row->valueLabel()->text(), end.lowText);
    }
    zoom->zoomLevelRow()->slider()->setValue(5);
    // Position 5 is five steps of 0.1 above the lower end: 1.5 + 5 × 0.1 = 2.0.
    EXPECT_EQ(store().value(QStringLiteral("zoomLevel")).toDouble(), 2.0) << "on the step grid";

    store().setValue(QStringLiteral("zoomLevel"), 2.37);
    // The label rounds to one decimal, so 2.37 shows as 2.4x, but neither the label nor the
    // slider's grid changes the stored number.
    EXPECT_EQ(zoom->zoomLevelRow()->valueLabel()->text(), "2.4x");
    EXPECT_EQ(store().value(QStringLiteral("zoomLevel")).toDouble(), 2.37) << "until moved";

    QTest::mouseClick(zoom->enableToggle()->switchButton(), Qt::LeftButton);
    EXPECT_FALSE(zoom->sliders()->isVisible());
    // Switching the section off hides the sliders and leaves their stored values for the next
    // time.
    EXPECT_EQ(store().value(QStringLiteral("zoomLevel")).toDouble(), 2.37);

    QTest::mouseClick(
        recorder->separateLayersSection()->findChild<SwitchButton*>(), Qt::LeftButton);
    EXPECT_EQ(store().value(QStringLiteral("enableSeparateLayers")), QVariant(true));
}

// Follows the cursor options from their defaults through picks and outside changes to the ripple
// colour, where the stored parts can hold values that no colour has.
TEST_F(SettingsWindowTest, CustomCursorSection)
{
    auto recorder = show(new RecorderView(services));
    CustomCursorSettingsSection* cursor = recorder->customCursorSection();
    EXPECT_FALSE(cursor->enableToggle()->isOn());
    EXPECT_FALSE(cursor->options()->isVisible());
    QTest::mouseClick(cursor->enableToggle()->switchButton(), Qt::LeftButton);
    ASSERT_TRUE(cursor->options()->isVisible());
    EXPECT_EQ(cursor->stylePicker()->currentText(), "Circle");
    EXPECT_EQ(cursor->stylePicker()->choiceLabels().join(QLatin1Char(',')),
        "Circle,Arrow,Pointer,Custom");
    EXPECT_EQ(cursor->sizeRow()->valueLabel()->text(), "24pt");
    EXPECT_TRUE(cursor->scaleAnimationToggle()->isOn());
    EXPECT_TRUE(cursor->rippleToggle()->isOn());
    EXPECT_TRUE(cursor->rippleColorRow()->isVisible());
    EXPECT_EQ(cursor->rippleColorWell()->color(), QColor(Qt::black))
        << "with none stored, the colour recordings draw";

    cursor->sizeRow()->slider()->setValue(cursor->sizeRow()->slider()->maximum());
    EXPECT_EQ(store().value(QStringLiteral("cursorSize")).toDouble(), 48.0);
    // Positions count in steps of 2 from 16: position 0 is 16, position 1 is 18, and the maximum
    // is 48.
    cursor->sizeRow()->slider()->setValue(0);
    EXPECT_EQ(store().value(QStringLiteral("cursorSize")).toDouble(), 16.0);
    cursor->sizeRow()->slider()->setValue(1);
    EXPECT_EQ(store().value(QStringLiteral("cursorSize")).toDouble(), 18.0);
    store().setValue(QStringLiteral("cursorSize"), 23.7);
    // The size label drops the fraction instead of rounding, so 23.7 shows as 23pt; the zoom label
    // would round.
    EXPECT_EQ(cursor->sizeRow()->valueLabel()->text(), "23pt");

    ASSERT_TRUE(cursor->stylePicker()->pick(QStringLiteral("Pointer")));
    EXPECT_EQ(store().value(QStringLiteral("cursorStyle")), QVariant(QStringLiteral("pointer")));
    store().setValue(QStringLiteral("cursorStyle"), QStringLiteral("arrow"));
    EXPECT_EQ(cursor->stylePicker()->currentText(), "Arrow");

    // Only the colour's components are kept; the well then shows it opaque.
    cursor->rippleColorWell()->pick(QColor::fromRgbF(1, 0.25f, 0, 0.5f));
    EXPECT_DOUBLE_EQ(store().value(QStringLiteral("cursorRippleColorRed")).toDouble(), 1.0);
    // QColor keeps its components as 16-bit integers, so 0.25 comes back as 16384 / 65535, about
    // 0.250004. Components of 0 and 1 have no such error and are compared more strictly.
    EXPECT_NEAR(store().value(QStringLiteral("cursorRippleColorGreen")).toDouble(), 0.25, 0.001);
    EXPECT_DOUBLE_EQ(store().value(QStringLiteral("cursorRippleColorBlue")).toDouble(), 0.0);
    // The pick had half opacity, but just red, green and blue have keys here, so the well falls
    // back to fully opaque.
    EXPECT_EQ(cursor->rippleColorWell()->color().alpha(), 255);

    // Whatever is stored, the well shows the colour a recording draws, opaque: no number or no
    // finite one reads 0, one beyond 0 to 1 the nearer end.
    const struct {
        const char* stored;
        // The green component the well must show for the stored text.
        double green;
    } greens[] = { { "abc", 0 }, { "inf", 0 }, { "1.5", 1 }, { "-0.5", 0 }, { "0.25", 0.25 } };
    for (const auto& green : greens) {
        store().setValue(
            QStringLiteral("cursorRippleColorGreen"), QString::fromLatin1(green.stored));
        // Red 1 and blue 0 are still stored from the pick above, so green alone varies. The
        // comparison is exact because both colours go through the same rounding.
        EXPECT_EQ(cursor->rippleColorWell()->color(), QColor::fromRgbF(1, green.green, 0))
            << green.stored;
    }

    QTest::mouseClick(cursor->rippleToggle()->switchButton(), Qt::LeftButton);
    // Switching the ripple off hides its colour row only; the other cursor options stay open.
    EXPECT_FALSE(cursor->rippleColorRow()->isVisible());
    EXPECT_TRUE(cursor->options()->isVisible());
}

// A settings file may hold numbers no control can represent. Each one is stored under a slider's
// key and a stepper's key, shown in a fresh view, and must still be there unchanged afterwards.
TEST_F(SettingsWindowTest, NumbersThatAreNoNumbersShowWithoutBeingRewritten)
{
    const double odd[] = { std::nan(""), INFINITY, -INFINITY, 1e300 };
    for (double value : odd) {
        SCOPED_TRACE(value);
        for (const char* key : { "cursorSize", "zoomLevel", "countdown" })
            store().setValue(QLatin1String(key), value);
        // Both sections are open so that their sliders and labels are shown with the odd values.
        store().setValue(QStringLiteral("enableClickToZoom"), true);
        store().setValue(QStringLiteral("enableCustomCursor"), true);
        auto recorder = show(new RecorderView(services));
        // The expected text comes from the same helpers the settings use, so the test fixes where
        // the labels get their wording, not how an infinity is spelled.
        const QString text = SettingsText::oneDecimal(value);
        EXPECT_EQ(recorder->clickToZoomSection()->zoomLevelRow()->valueLabel()->text(),
            text + QStringLiteral("x"));
        EXPECT_EQ(recorder->customCursorSection()->sizeRow()->valueLabel()->text(),
            SettingsText::wholePart(value) + QStringLiteral("pt"));
        QSlider* size = recorder->customCursorSection()->sizeRow()->slider();
        // Infinity and 1e300 put the slider at its end. NaN compares false with everything, so it
        // joins negative infinity at position 0.
        EXPECT_EQ(size->value(), value > 0 ? size->maximum() : 0);
        const QString countdown = recorder->countdownStepper()->field()->text();
        // The countdown is shown as a whole number of 64 bits. NaN and numbers beyond that range
        // must end as 0 or as one of the two limits; the test does not say which input gives
        // which.
        EXPECT_TRUE(countdown == "0" || countdown == "9223372036854775807"
            || countdown == "-9223372036854775808")
            << countdown.toStdString();
        for (const char* key : { "cursorSize", "zoomLevel", "countdown" }) {
            const double kept = store().value(QLatin1String(key)).toDouble();
            // NaN is not equal even to itself, so it needs its own test for having been kept.
            EXPECT_TRUE(kept == value || (std::isnan(kept) && std::isnan(value))) << key;
        }
    }
}

TEST_F(SettingsWindowTest, GeneralTabVersionTaskbarAndTray)
{
    // The version belongs to the whole application, not to this view. It is cleared further down,
    // both for the second view and for later tests.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    {
        auto general = show(new GeneralView(services));
        ASSERT_TRUE(general->versionLabel());
        EXPECT_EQ(general->versionLabel()->text(), "quorvantelis v1.2.3");
        EXPECT_FALSE(general->launchAtLoginToggle()->isOn());
        EXPECT_TRUE(general->taskbarToggle()->isOn());
        EXPECT_EQ(general->taskbarToggle()->titleLabel()->text(), "Show quorvantelis on Taskbar");
        EXPECT_FALSE(general->trayToggle()->isOn());
        EXPECT_EQ(general->trayToggle()->titleLabel()->text(), "Show quorvantelis on System Tray");

        QTest::mouseClick(general->taskbarToggle()->switchButton(), Qt::LeftButton);
        EXPECT_EQ(store().value(QStringLiteral("showInDock")), QVariant(false));
        // The click takes effect at once as well as being stored. This state is shared by the
        // process, so the second click also puts it back for the tests that follow.
        EXPECT_FALSE(TaskbarPresence::showsOnTaskbar());
        QTest::mouseClick(general->taskbarToggle()->switchButton(), Qt::LeftButton);
        EXPECT_TRUE(TaskbarPresence::showsOnTaskbar());
        QTest::mouseClick(general->trayToggle()->switchButton(), Qt::LeftButton);
        EXPECT_EQ(store().value(QStringLiteral("showInMenuBar")), QVariant(true));
    }
    QCoreApplication::setApplicationVersion(QString());
    auto general = show(new GeneralView(services));
    // With no version set the view has no label at all, so versionLabel() is null and callers must
    // check it.
    EXPECT_FALSE(general->versionLabel());
}

// The autostart file itself is the record of this setting. The test has the switch create it,
// replaces it by hand, and checks that showing the tab reads it without rewriting it.
TEST_F(SettingsWindowTest, LaunchAtLoginWritesTheAutostartEntryAndShowingOnlyReadsIt)
{
    const auto entry = dir / "config" / "autostart" / "quorvantelis.desktop";
    {
        auto general = show(new GeneralView(services));
        QTest::mouseClick(general->launchAtLoginToggle()->switchButton(), Qt::LeftButton);
        EXPECT_TRUE(general->launchAtLoginToggle()->isOn());
        // SetUp only names the config folder and does not create it, so switching on has to create
        // the folders above the entry too.
        ASSERT_TRUE(std::filesystem::exists(entry));
        // The path is the one the fixture's services give as the executable, and it is quoted in
        // the entry.
        EXPECT_NE(read(entry).find("Exec=\"/usr/bin/quorvantelis\""), std::string::npos);
        // Runs the desktop-file-validate program, which has to be installed; its output is printed
        // when it objects.
        const auto validation = runProgram({ "desktop-file-validate", entry.string() });
        EXPECT_EQ(validation.exitCode, 0) << validation.output;
    }
    // Showing the tab again reads the entry and leaves it as it is.
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=mine\nExec=mine\n";
    {
        auto general = show(new GeneralView(services));
        // An entry with another name and command still counts as on, because the view does not
        // compare it with what it would write.
        EXPECT_TRUE(general->launchAtLoginToggle()->isOn());
        EXPECT_EQ(read(entry), "[Desktop Entry]\nType=Application\nName=mine\nExec=mine\n");
        QTest::mouseClick(general->launchAtLoginToggle()->switchButton(), Qt::LeftButton);
        EXPECT_FALSE(general->launchAtLoginToggle()->isOn());
        // Switching off deletes the file, even one edited by hand, instead of marking it hidden.
        EXPECT_FALSE(std::filesystem::exists(entry));
    }
    // The folder is still there after the delete, which this needs since a file stream creates
    // none. By the desktop entry standard, Hidden=true means the entry is to be treated as
    // deleted.
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=q\nExec=q\nHidden=true\n";
    auto general = show(new GeneralView(services));
    EXPECT_FALSE(general->launchAtLoginToggle()->isOn()) << "an entry the desktop switched off";
}

// Makes enabling fail for a real reason from the file system, then checks that the same message
// reaches standard output and the alert, and that the switch does not stay on.
TEST_F(SettingsWindowTest, AFailedLaunchAtLoginIsPrintedShownAndTheSwitchGoesBack)
{
    std::filesystem::create_directories(dir / "config");
    // A plain file under the folder's name makes it impossible to create an entry inside, which
    // gives the "Not a directory" error expected below. The config folder has to exist first for
    // this file to be written.
    std::ofstream(dir / "config" / "autostart") << "a file where the folder belongs";
    QWidget window;
    // The window is the parent and deletes the view, so show() with its owning pointer must not be
    // used here.
    auto* general = new GeneralView(services, &window);
    window.resize(432, 512);
    window.show();
    // The capture covers the click alone, so the comparison below can demand exactly one line and
    // nothing else.
    testing::internal::CaptureStdout();
    QTest::mouseClick(general->launchAtLoginToggle()->switchButton(), Qt::LeftButton);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "Failed to enable launch at login: "
        + (dir / "config" / "autostart").string() + ": Not a directory";
    EXPECT_EQ(out, line + "\n");
    // The click has returned while the alert is still open, so the alert does not block its
    // caller. It is looked up by object name among the window's descendants.
    auto* alert = window.findChild<QMessageBox*>(QStringLiteral("launchAtLoginAlert"));
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text().toStdString(), line);
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    // The click moved the switch to on, so finding it off shows that it was set back after the
    // failure.
    EXPECT_FALSE(general->launchAtLoginToggle()->isOn()) << "the switch shows the real state";
    alert->accept();
}

TEST_F(SettingsWindowTest, HotkeyAndBlocklistNotes)
{
    auto hotkey = show(new HotkeyView);
    EXPECT_EQ(hotkey->findChild<QLabel*>(QStringLiteral("hotkeyComingText"))->text(),
        "Keyboard shortcuts will be implemented in a future update");
    const QString note = hotkey->findChild<QLabel*>(QStringLiteral("hotkeyNote"))->text();
    EXPECT_TRUE(note.startsWith(QStringLiteral("Note: ")));
    auto blocklist = show(new BlocklistView(services));
    auto* explanation = blocklist->findChild<QLabel*>(QStringLiteral("blocklistExplanation"));
    // A user with nothing on the list yet must still learn what it does and that an application
    // started during a recording is not excluded.
    EXPECT_TRUE(explanation->isVisible()) << "shown with an empty list too";
    EXPECT_EQ(explanation->text(),
        "These apps will be excluded when recording \"Screen\" or \"Screen Area\"\nBut if the app "
        "is launched after the recording starts, it cannot be excluded.");
}
