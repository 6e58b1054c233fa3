// The audio package player's window on the offscreen platform: its size and title, the volume
// readouts and time texts, the sliders' editing contract, a package that cannot be loaded, what
// the position bar, Save and Export do, the export dialog and what an export reports, and a
// close during an export.

#include "ui/audioplayer/AudioPlayerView.h"
#include "ui/audioplayer/AudioPlayerButton.h"
#include "ui/audioplayer/AudioPlayerManager.h"
#include "ui/audioplayer/PlayerSlider.h"
#include "ui/audioplayer/VolumeSlider.h"

#include "AudioPackageFixtures.h"
#include "PickerFakes.h"
#include "TestSupport.h"
#include "platform/playback/Player.h"
#include "services/ErrorReporter.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

using namespace qv;
using namespace std::chrono_literals;
using qv::test::waitUntil;
using ui::AudioPlayerButton;
using ui::AudioPlayerView;
using ui::PlayerSlider;
using ui::VolumeSlider;

namespace {

// A file that cannot be opened reads as an empty string instead of throwing, so a missing record
// shows up as a failed comparison in the calling test.
std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard output into a pipe while it runs: a file, as the test framework's capture uses,
// would be cut by the file-size limit that a test sets.
class PipedStdout {
public:
    // The flush comes first so that text already buffered still goes to the real output. Closing
    // the extra write end leaves descriptor 1 as the only writer, which finish() depends on to see
    // the end of the text. Nothing reads until finish(), so what is printed in between has to fit
    // the pipe's own buffer.
    PipedStdout()
    {
        std::fflush(stdout);
        if (::pipe(m_pipe) != 0)
            return;
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_pipe[1], STDOUT_FILENO);
        ::close(m_pipe[1]);
    }
    // Call it once: it is what puts the real standard output back. The flush has to precede the
    // dup2, or buffered text would land in the real output instead of the pipe. The dup2 also
    // closes the pipe's last write end; without that the read loop below would wait forever
    // instead of getting 0.
    std::string finish()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        std::string text;
        char chunk[4096];
        for (ssize_t n; (n = ::read(m_pipe[0], chunk, sizeof chunk)) > 0;)
            text.append(chunk, size_t(n));
        ::close(m_pipe[0]);
        return text;
    }

private:
    int m_pipe[2] = { -1, -1 };
    int m_saved = -1;
};

// The fraction is measured along the drawn bar, not the whole widget, and is cut down to a whole
// pixel: 0.25 of a bar 250 wide is 62.5, so 62 pixels from its left. Hence the tests compare the
// resulting fractions with a tolerance of 0.01.
QPoint barPoint(PlayerSlider* slider, double fraction)
{
    const QRect bar = slider->barRect();
    return QPoint(bar.left() + int(fraction * bar.width()), bar.center().y());
}

// The "info.json" a person wrote by hand: same record, other bytes than the player writes.
const char* kHandWrittenInfo = R"({
  "format": "m4a",
  "encoder": "aac",
  "exportMP3": true,
  "sysVol": 0.255,
  "micVol": 4.0
})";

// The two source packages are made once for the whole suite and only read afterwards. What a test
// changes is its own copy under `out`, a member and so new for each test.
class AudioPlayerViewTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::signal(SIGXFSZ, SIG_IGN); // a file beyond the size limit must fail, not kill us
        dir = new qv::test::TempDir;
        sink = new qv::test::PrivateSink("audioplayerview");
        // The tracks differ in length on purpose of the checks below: audioLength() is expected
        // near 10, the longer of 10 and 8.
        shortPackage = new std::filesystem::path(qv::test::makePackage(
            dir->path(), "Audio Recording T", { 440, 10, 0.25 }, { 880, 8, 0.25 }));
        // Long enough for an export to be still running when a test looks at the window or
        // destroys it right after starting it.
        longPackage = new std::filesystem::path(qv::test::makePackage(
            dir->path(), "Long Recording", { 440, 240, 0.25 }, { 880, 240, 0.25 }));
    }
    static void TearDownTestSuite()
    {
        delete longPackage;
        delete shortPackage;
        delete sink;
        delete dir;
    }
    void SetUp() override
    {
        // makePackage gives an empty path when it fails. A fatal failure here keeps the test body
        // from running, while TearDown still runs.
        ASSERT_FALSE(shortPackage->empty() || longPackage->empty()) << "ffmpeg made no package";
        ErrorReporter::setAlertPresenter(fakes.alerts);
        // Each test works on a package of its own, with the hand-written record.
        package = out / "Audio Recording T.qma";
        // Without options this creates the target folder and copies the files directly inside it.
        // It throws if one of them already exists there.
        std::filesystem::copy(*shortPackage, package);
        // The unnamed stream is closed at the end of the statement, so the bytes are in the file
        // before any window reads it.
        std::ofstream(package / "info.json", std::ios::trunc) << kHandWrittenInfo;
        // The same values as on disk, but encode() would give other bytes. That lets a test tell a
        // file left alone from one rewritten with equal values.
        info = AudioPackageInfo::decode(kHandWrittenInfo);
    }
    // The presenter belongs to `fakes`, a member that dies with this test, so the reporter must
    // let go of it first.
    void TearDown() override { ErrorReporter::setAlertPresenter(nullptr); }

    // A name that is not found records a failure and still returns null. The message carries the
    // name because callers use the result at once.
    template <class T> static T* child(QWidget& view, const char* name)
    {
        auto* found = view.findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Runs the export dialog the Export button opens, choosing `file` (none: cancels).
    static void exportThroughDialog(
        AudioPlayerView& view, std::optional<std::filesystem::path> file)
    {
        // The dialog is not modal, so the click returns with it open and the test can go on to
        // drive it.
        QTest::mouseClick(child<AudioPlayerButton>(view, "exportButton"), Qt::LeftButton);
        QFileDialog* dialog = view.exportDialog();
        ASSERT_TRUE(dialog);
        if (file) {
            // Typed into the name field, as a person would.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            name->setText(QString::fromStdString(file->string()));
            // QFileDialog declares accept() protected while QDialog has it public. The call is
            // virtual, so the file dialog's own handling of the typed name still runs.
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
    }

    static qv::test::TempDir* dir;
    static qv::test::PrivateSink* sink;
    static std::filesystem::path* shortPackage;
    static std::filesystem::path* longPackage;
    qv::test::TempDir out;
    std::filesystem::path package;
    AudioPackageInfo info;
    test::PickerFakes fakes;
};

qv::test::TempDir* AudioPlayerViewTest::dir = nullptr;
qv::test::PrivateSink* AudioPlayerViewTest::sink = nullptr;
std::filesystem::path* AudioPlayerViewTest::shortPackage = nullptr;
std::filesystem::path* AudioPlayerViewTest::longPackage = nullptr;

TEST(AudioPlayerViewText, ReadsVolumesTimesAndNamesAsTheWindowShowsThem)
{
    // Percentages are cut, not rounded: 0.255 gives 25 and 0.999 gives 99. The 0.29 case guards
    // the arithmetic: the nearest float lies just under 0.29, so multiplying by 100 in double
    // gives 28.999999 and would read "28%", while the float product rounds to 29. 3e38 times 100
    // is beyond float's range and, like NaN, must read as dashes.
    const std::pair<float, const char*> volumes[] = { { 1.0f, "100%" }, { 0.5f, "50%" },
        { 4.0f, "400%" }, { 0.0f, "0%" }, { 0.255f, "25%" }, { 0.29f, "29%" }, { 0.999f, "99%" },
        { std::numeric_limits<float>::quiet_NaN(), "--%" }, { 3e38f, "--%" } };
    for (const auto& [volume, text] : volumes)
        EXPECT_EQ(AudioPlayerView::percentageText(volume).toStdString(), text) << volume;

    // Fractions of a second are dropped, and the hours grow past two digits when needed. 3725 is 1
    // x 3600 + 2 x 60 + 5. A negative time keeps the sign in each part, as integer division toward
    // zero leaves it: -65 gives 0 hours, -1 minute and -5 seconds. NaN and a value too large for
    // an integer get dashes.
    const std::pair<double, const char*> times[]
        = { { 0, "00:00:00" }, { 3725, "01:02:05" }, { 360000, "100:00:00" }, { -65, "00:-1:-5" },
              { 59.9, "00:00:59" }, { 3600, "01:00:00" }, { 3599, "00:59:59" },
              { std::numeric_limits<double>::quiet_NaN(), "--:--:--" }, { 1e300, "--:--:--" } };
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(PlayerSlider::formatTime(seconds).toStdString(), text) << seconds;

    // An encoder with no suffix of its own, here "mp3", falls back to "m4a".
    const std::pair<const char*, const char*> suffixes[] = { { "aac", "m4a" }, { "alac", "m4a" },
        { "flac", "flac" }, { "opus", "opus" }, { "mp3", "m4a" } };
    for (const auto& [encoder, suffix] : suffixes)
        EXPECT_EQ(AudioPlayerView::exportSuffix(encoder).toStdString(), suffix) << encoder;
    EXPECT_EQ(AudioPlayerView::proposedExportName("/a/Audio Recording T.qma").toStdString(),
        "Audio Recording T");
    // A trailing slash must not make the name empty, and only the last extension goes, so the dot
    // inside the name stays.
    EXPECT_EQ(AudioPlayerView::proposedExportName("/a/Take.two.qma/").toStdString(), "Take.two");
}

TEST(AudioPlayerSliders, PositionBarWritesOnceAtTheEndOfADragAndTellsEveryChange)
{
    PlayerSlider slider;
    slider.resize(300, PlayerSlider::kHeight);
    slider.setAudioLength(100);
    slider.setPercentage(0.1);
    std::vector<bool> editing;
    std::vector<double> writes;
    QObject::connect(&slider, &PlayerSlider::editingChanged, [&](bool e) { editing.push_back(e); });
    QObject::connect(
        &slider, &PlayerSlider::percentageEdited, [&](double p) { writes.push_back(p); });

    // A press on the empty row above the bar starts nothing.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(150, 2));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(150, 2));
    EXPECT_TRUE(editing.empty());

    // A drag past the right end: true at every change, one write of 1, then false.
    QTest::mousePress(&slider, Qt::LeftButton, {}, barPoint(&slider, 0.3));
    EXPECT_TRUE(slider.isDragging());
    EXPECT_NEAR(slider.shownFraction(), 0.3, 0.01);
    // Two values are kept apart during a drag: shownFraction() follows the mouse, while
    // percentage() holds the old 0.1 until the release.
    EXPECT_EQ(slider.percentage(), 0.1) << "nothing is written while dragging";
    QTest::mouseMove(&slider, barPoint(&slider, 0.6));
    QTest::mouseMove(&slider, QPoint(400, barPoint(&slider, 0).y()));
    // The release is at 0.2, yet 1 is expected: the last move decides the value, and the release's
    // own position is not taken. The volume bar below differs in this.
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, barPoint(&slider, 0.2));
    // One true each for the press and the two moves; the release adds only the false.
    EXPECT_EQ(editing, (std::vector { true, true, true, false }));
    EXPECT_EQ(writes, std::vector { 1.0 });
    EXPECT_EQ(slider.percentage(), 1.0);
    EXPECT_FALSE(slider.isDragging());

    // A click without a move: the clicked fraction, written at the release.
    editing.clear();
    writes.clear();
    QTest::mouseClick(&slider, Qt::LeftButton, {}, barPoint(&slider, 0.25));
    EXPECT_EQ(editing, (std::vector { true, false }));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_NEAR(writes[0], 0.25, 0.01);
    EXPECT_EQ(slider.shownFraction(), slider.percentage());
    // The bar stood near 0.25 before this, so the 1 expected next cannot be a leftover of the
    // earlier value.
    slider.setPercentage(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(slider.shownFraction(), 1.0);
}

TEST(AudioPlayerSliders, VolumeBarWritesEveryChangeWithinZeroAndItsMaximum)
{
    VolumeSlider slider(4.0f);
    slider.resize(200, VolumeSlider::kHeight);
    slider.setPercentage(2.0f);
    // The fraction is the value over the maximum: 2 of 4 is 0.5.
    EXPECT_DOUBLE_EQ(slider.shownFraction(), 0.5);
    std::vector<bool> editing;
    std::vector<float> writes;
    QObject::connect(&slider, &VolumeSlider::editingChanged, [&](bool e) { editing.push_back(e); });
    QObject::connect(
        &slider, &VolumeSlider::percentageEdited, [&](float v) { writes.push_back(v); });
    const int y = VolumeSlider::kHeight / 2;
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(50, y));
    QTest::mouseMove(&slider, QPoint(300, y));
    QTest::mouseMove(&slider, QPoint(-20, y));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(150, y));
    EXPECT_EQ(editing, (std::vector { true, true, true, false }));
    // Positions map over the full width of 200 and scale by the maximum of 4: 50 gives 1, 300 is
    // held at 4, -20 is held at 0, and 150 gives 3. That last write comes from the release, which
    // here does take its own position but reports no further true.
    EXPECT_EQ(writes, (std::vector { 1.0f, 4.0f, 0.0f, 3.0f }));
    EXPECT_EQ(slider.percentage(), 3.0f);
    // Above its maximum the bar is full.
    slider.setPercentage(9.0f);
    EXPECT_EQ(slider.shownFraction(), 1.0);

    // With a maximum of 0 the fraction would be 0 divided by 0. It must come out as a full bar,
    // and a click must still give 0 and not NaN.
    VolumeSlider none(0.0f);
    none.resize(200, VolumeSlider::kHeight);
    EXPECT_EQ(none.shownFraction(), 1.0) << "0 of 0";
    QTest::mouseClick(&none, Qt::LeftButton, {}, QPoint(100, y));
    EXPECT_EQ(none.percentage(), 0.0f);
}

TEST_F(AudioPlayerViewTest, IsAFixedWindowTitledWithThePackageThatLoadsWhenShownAndLetsGoWhenHidden)
{
    AudioPlayerView view(package, info);
    auto& manager = view.playerManager();
    EXPECT_FALSE(manager.hasTracks()) << "made without touching the package";
    EXPECT_EQ(view.windowTitle().toStdString(), "Audio Recording T.qma");
    EXPECT_EQ(view.minimumSize(), QSize(400, 100));
    EXPECT_EQ(view.maximumSize(), QSize(400, 100));
    view.show();
    ASSERT_TRUE(manager.hasTracks());
    EXPECT_EQ(view.size(), QSize(400, 100));
    EXPECT_NEAR(manager.audioLength(), 10.0, 0.03);
    EXPECT_EQ(manager.sysVol(), 0.255f);
    EXPECT_EQ(manager.micVol(), 4.0f);
    EXPECT_TRUE(manager.exportMP3());
    EXPECT_EQ(child<QLabel>(view, "systemVolumeLabel")->text().toStdString(), "25%");
    EXPECT_EQ(child<QLabel>(view, "microphoneVolumeLabel")->text().toStdString(), "400%");
    for (const char* name : { "positionSlider", "stopButton", "playPauseButton", "saveButton",
             "exportButton", "systemVolumeSlider", "microphoneVolumeSlider" })
        EXPECT_TRUE(child<QWidget>(view, name)->isEnabled()) << name;
    EXPECT_EQ(child<QWidget>(view, "saveButton")->toolTip().toStdString(), "Save Changes");
    EXPECT_EQ(child<QWidget>(view, "playPauseButton")->toolTip().toStdString(), "Play / Pause");

    // Play / Pause shows what it will do next.
    auto* play = child<AudioPlayerButton>(view, "playPauseButton");
    EXPECT_EQ(play->symbol().toStdString(), "play.fill");
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(manager.isPlaying());
    EXPECT_EQ(play->symbol().toStdString(), "pause.fill");
    // The place has to move off 0 before the pause; otherwise the later check that Stop returns to
    // 0 would prove nothing. The pause also holds the position still, so that the two pictures
    // below can be equal pixel for pixel.
    ASSERT_TRUE(waitUntil([&] { return manager.progress() > 0.02; }));
    manager.pause();

    // The panel is dark on a light desktop and on a dark one alike: none of its texts, symbols
    // or bars follow the desktop's palette (a light palette's dark text would vanish on it).
    const QPalette desktop = QApplication::palette();
    std::vector<QImage> shots;
    for (const auto& [name, palette] : { std::pair { "light", QPalette(QColor(236, 236, 236)) },
             std::pair { "dark", QPalette(QColor(40, 40, 40)) } }) {
        // The palette belongs to the whole application, so it is put back before the checks and
        // later tests do not inherit it.
        QApplication::setPalette(palette);
        shots.push_back(view.grab().toImage());
        shots.back().save(QString::fromStdString(
            qv::test::outputFile(std::string("audio-player-") + name + ".png").string()));
    }
    QApplication::setPalette(desktop);
    EXPECT_EQ(shots[0], shots[1]) << "the panel follows the desktop's palette";
    // Equal pictures alone would also pass for a panel that is light both times.
    EXPECT_LT(shots[0].pixelColor(4, 4).lightness(), 80) << "the fill is not dark";
    QTest::mouseClick(child<AudioPlayerButton>(view, "stopButton"), Qt::LeftButton);
    EXPECT_FALSE(manager.isPlaying());
    EXPECT_EQ(manager.progress(), 0);
    EXPECT_EQ(play->symbol().toStdString(), "play.fill");

    view.hide();
    EXPECT_FALSE(manager.hasTracks());
    // Hiding drops the tracks but keeps the length, and showing the window again loads the tracks
    // anew.
    EXPECT_NEAR(manager.audioLength(), 10.0, 0.03);
    view.show();
    EXPECT_TRUE(manager.hasTracks());
}

TEST_F(AudioPlayerViewTest, APackageThatCannotBeLoadedShowsWhyAndDisablesWhatCannotWork)
{
    struct Case {
        const char* name;
        std::function<void()> breakPackage;
        std::string reason; // how the reason begins
    };
    // The last reason stops at the colon because what follows it depends on the error met when
    // opening the file.
    const Case cases[] = {
        { "no microphone track", [&] { std::filesystem::remove(package / "mic.m4a"); },
            "The file \"mic.m4a\" does not exist in the package" },
        { "no system track", [&] { std::filesystem::remove(package / "sys.m4a"); },
            "The file \"sys.m4a\" does not exist in the package" },
        { "a microphone track that is no sound",
            [&] { std::ofstream(package / "mic.m4a", std::ios::trunc) << "not a sound"; },
            "Cannot open \"mic.m4a\": " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The damage may come before or after the view is made, but must come before show(), which
        // is where the package is read.
        c.breakPackage();
        AudioPlayerView view(package, info);
        auto& manager = view.playerManager();
        // Only show() is captured, since loading and its message happen inside it.
        testing::internal::CaptureStdout();
        view.show();
        const std::string printed = testing::internal::GetCapturedStdout();
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means "begins with". The same test is used for the other messages and alerts in these
        // tests.
        EXPECT_EQ(printed.rfind("Error loading audio files: " + c.reason, 0), 0u) << printed;

        auto* why = child<QLabel>(view, "loadErrorLabel");
        EXPECT_TRUE(why->isVisible());
        EXPECT_EQ(why->text().toStdString().rfind("Cannot play: " + c.reason, 0), 0u)
            << why->text().toStdString();
        EXPECT_FALSE(child<QWidget>(view, "positionSlider")->isVisible());
        // The error text takes the place of the position row. Playback and export need the tracks,
        // while the volumes and Save work on "info.json" alone and stay usable.
        for (const char* name : { "stopButton", "playPauseButton", "exportButton" })
            EXPECT_FALSE(child<QWidget>(view, name)->isEnabled()) << name;
        for (const char* name : { "saveButton", "systemVolumeSlider", "microphoneVolumeSlider" })
            EXPECT_TRUE(child<QWidget>(view, name)->isEnabled()) << name;
        QTest::mouseClick(child<AudioPlayerButton>(view, "playPauseButton"), Qt::LeftButton);
        EXPECT_FALSE(manager.isPlaying());
        QApplication::processEvents();
        // This compares pointers, which is enough here because `c` refers into the same array. It
        // limits the picture to the first case.
        if (c.name == cases[0].name)
            view.grab().save(QString::fromStdString(
                qv::test::outputFile("audio-player-cannot-play.png").string()));

        // The package made whole again: the next showing plays it.
        for (const char* track : { "sys.m4a", "mic.m4a" })
            std::filesystem::copy_file(*shortPackage / track, package / track,
                std::filesystem::copy_options::overwrite_existing);
        // Loading happens on showing, so the visible window has to be hidden first. Both tracks
        // were restored, whichever was broken, so the next case also starts from a whole package.
        view.hide();
        view.show();
        EXPECT_FALSE(why->isVisible());
        EXPECT_TRUE(child<QWidget>(view, "positionSlider")->isVisible());
        for (const char* name : { "stopButton", "playPauseButton", "exportButton" })
            EXPECT_TRUE(child<QWidget>(view, name)->isEnabled()) << name;
    }

    // A reason longer than the row holds ("info.json" names the format) is cut at two lines;
    // the tooltip holds all of it.
    info.format = "m4a" + std::string(300, 'x');
    // The format is taken from the `info` handed in, not from the file on disk, which still says
    // "m4a". The tracks are looked up as "sys." and "mic." plus that format, and the system track
    // is the one reported.
    AudioPlayerView view(package, info);
    view.show();
    QApplication::processEvents();
    auto* why = child<QLabel>(view, "loadErrorLabel");
    const QString whole = QStringLiteral("Cannot play: The file \"sys.")
        + QString::fromStdString(info.format) + QStringLiteral("\" does not exist in the package");
    EXPECT_EQ(why->toolTip(), whole);
    EXPECT_TRUE(why->text().endsWith(QChar(0x2026))) << why->text().toStdString();
    // Without its final ellipsis the shown text must be an exact beginning of the full reason.
    EXPECT_TRUE(whole.startsWith(why->text().chopped(1)));
    // The height of 1000 leaves the wrapped text room, so its real height is measured. Wrapping
    // breaks only between words, so the long unbroken name would show as a width greater than the
    // label's if it were not cut.
    const QRect used = why->fontMetrics().boundingRect(
        QRect(0, 0, why->width(), 1000), Qt::TextWordWrap, why->text());
    EXPECT_LE(used.width(), why->width());
    EXPECT_LE(used.height(), why->height());
}

TEST_F(AudioPlayerViewTest, DraggingThePositionPausesPlaybackAndSeeksOnceAtTheEnd)
{
    AudioPlayerView view(package, info);
    view.show();
    auto& manager = view.playerManager();
    auto* slider = child<PlayerSlider>(view, "positionSlider");
    std::vector<double> writes;
    QObject::connect(
        slider, &PlayerSlider::percentageEdited, [&](double p) { writes.push_back(p); });

    // While nothing plays a drag only moves the place.
    QTest::mousePress(slider, Qt::LeftButton, {}, barPoint(slider, 0.2));
    QTest::mouseMove(slider, barPoint(slider, 0.3));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, barPoint(slider, 0.3));
    EXPECT_FALSE(manager.isPlaying());
    EXPECT_NEAR(manager.progress(), 0.3, 0.01);

    manager.play();
    // Beyond the 0.3 left by the first drag, which shows that playback is really running before
    // the next press.
    ASSERT_TRUE(waitUntil([&] { return manager.progress() > 0.31; }));
    writes.clear();
    QTest::mousePress(slider, Qt::LeftButton, {}, barPoint(slider, 0.4));
    EXPECT_FALSE(manager.isPlaying()) << "the drag's first change pauses";
    QTest::mouseMove(slider, barPoint(slider, 0.5));
    QTest::mouseMove(slider, barPoint(slider, 0.6));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, barPoint(slider, 0.6));
    ASSERT_EQ(writes.size(), 1u);
    // The manager holds the written fraction itself, hence the tiny tolerance. The player's clock
    // is checked more loosely below, in seconds: 0.6 of a length of 10 is about 6.
    EXPECT_NEAR(manager.progress(), writes[0], 1e-12);
    EXPECT_NEAR(manager.progress(), 0.6, 0.01);
    EXPECT_FALSE(manager.isPlaying()) << "it stays paused at the new place";
    // A condition that never holds makes this last the full 300 ms, time in which playback that
    // had resumed would move the place.
    waitUntil([] { return false; }, 300ms);
    EXPECT_NEAR(manager.progress(), writes[0], 1e-12);
    EXPECT_NEAR(manager.player().currentTime().seconds(), writes[0] * manager.audioLength(), 0.01);
}

TEST_F(AudioPlayerViewTest, SaveWritesOnlyAfterAChangeAndOnlyTheChangedVolume)
{
    AudioPlayerView view(package, info);
    view.show();
    auto* save = child<AudioPlayerButton>(view, "saveButton");
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(readFile(package / "info.json"), kHandWrittenInfo) << "nothing changed";

    auto* mic = child<VolumeSlider>(view, "microphoneVolumeSlider");
    // The middle of a bar whose maximum is 4 is 2; the tolerance covers the whole pixel the click
    // lands on.
    QTest::mouseClick(mic, Qt::LeftButton, {}, QPoint(mic->width() / 2, VolumeSlider::kHeight / 2));
    const float micVol = view.playerManager().micVol();
    EXPECT_NEAR(micVol, 2.0f, 0.05f);
    EXPECT_EQ(child<QLabel>(view, "microphoneVolumeLabel")->text(),
        AudioPlayerView::percentageText(micVol));
    QTest::mouseClick(save, Qt::LeftButton);
    // Only micVol differs from the record the window was given, so a save that also altered sysVol
    // or the format would fail the comparison.
    AudioPackageInfo expected = info;
    expected.micVol = micVol;
    EXPECT_EQ(readFile(package / "info.json"), expected.encode());
    EXPECT_EQ(view.packageInfo(), expected);
    EXPECT_TRUE(fakes.log->calls.empty());

    // A save that cannot be written leaves the file as it was and says so.
    view.playerManager().setSysVol(1.5f);
    rlimit original {};
    ::getrlimit(RLIMIT_FSIZE, &original);
    // Sixteen bytes are fewer than the record needs, so writing it fails. Only the soft limit is
    // lowered: the hard limit stays, which allows the original to be restored. The limit covers
    // every file this process writes, so it is lifted before the checks begin.
    rlimit small { 16, original.rlim_max };
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    PipedStdout output;
    QTest::mouseClick(save, Qt::LeftButton);
    ::setrlimit(RLIMIT_FSIZE, &original);
    const std::string printed = output.finish();
    EXPECT_EQ(readFile(package / "info.json"), expected.encode()) << "the older record is whole";
    EXPECT_EQ(printed.rfind("Error saving package info: ", 0), 0u) << printed;
    ASSERT_EQ(fakes.log->calls.size(), 1u);
    EXPECT_EQ(
        fakes.log->calls[0].rfind("alert Save Failed | Failed to save the volumes\n\n", 0), 0u)
        << fakes.log->calls[0];
}

TEST_F(AudioPlayerViewTest, ExportSavesFirstOffersThePackagesNameAndACancelExportsNothing)
{
    // Changed only in memory; the file still says "aac". The save that precedes the dialog
    // therefore writes this encoder too.
    info.encoder = "flac";
    AudioPlayerView view(package, info);
    view.show();
    view.playerManager().setSysVol(0.75f);
    exportThroughDialog(view, std::nullopt);
    AudioPackageInfo saved = info;
    saved.sysVol = 0.75f;
    // Cancelling the dialog does not undo the save.
    EXPECT_EQ(readFile(package / "info.json"), saved.encode()) << "saved before the dialog";
    EXPECT_FALSE(view.playerManager().exporting());

    QTest::mouseClick(child<AudioPlayerButton>(view, "exportButton"), Qt::LeftButton);
    QFileDialog* dialog = view.exportDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Export Audio");
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The suffix follows the encoder, and the name field shows the name without it; the dialog
    // adds it to a name typed with none.
    EXPECT_EQ(dialog->defaultSuffix().toStdString(), "flac");
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text().toStdString(), "Audio Recording T");
    dialog->reject();
    EXPECT_FALSE(view.playerManager().exporting());
}

TEST_F(AudioPlayerViewTest, ExportingDisablesEveryControlAndReportsTheResult)
{
    // The short copy has to go first, because copying onto existing files would throw. The
    // hand-written record goes with it, but the window gets its values from `info`.
    std::filesystem::remove_all(package);
    std::filesystem::copy(*longPackage, package);
    AudioPlayerView view(package, info);
    view.show();
    const auto target = out / "Export.m4a";
    testing::internal::CaptureStdout();
    exportThroughDialog(view, target);
    auto& manager = view.playerManager();
    // Already true when accept() returns, so the controls can be checked without waiting.
    EXPECT_TRUE(manager.exporting());
    for (const char* name : { "positionSlider", "stopButton", "playPauseButton", "saveButton",
             "exportButton", "systemVolumeSlider", "microphoneVolumeSlider" })
        EXPECT_FALSE(child<QWidget>(view, name)->isEnabled()) << name;
    auto* exportButton = child<AudioPlayerButton>(view, "exportButton");
    EXPECT_TRUE(exportButton->isBusy());
    view.grab().save(
        QString::fromStdString(qv::test::outputFile("audio-player-exporting.png").string()));
    ASSERT_TRUE(waitUntil([&] { return !manager.exporting(); }, 120s));
    waitUntil([] { return false; }, 100ms); // the report comes a turn later
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("ℹ️ INFO: Audio exported to: " + target.string()), std::string::npos)
        << printed;
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(child<QWidget>(view, "positionSlider")->isEnabled());
    EXPECT_TRUE(exportButton->isEnabled());
    EXPECT_FALSE(exportButton->isBusy());
    EXPECT_TRUE(fakes.log->calls.empty());

    // A destination that cannot be written: the alert.
    testing::internal::CaptureStdout();
    exportThroughDialog(view, out / "missing" / "Export.m4a");
    // This waits for the alert itself, since the report can come after exporting() has turned
    // false.
    ASSERT_TRUE(waitUntil([&] { return !fakes.log->calls.empty(); }, 60s));
    const std::string failed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        fakes.log->calls[0].rfind("alert Export Failed | Failed to export audio\n\nCannot create \""
                + (out / "missing" / "Export.m4a").string(),
            0),
        0u)
        << fakes.log->calls[0];
    // The failure is checked in both places it is reported: the alert for the user and the line in
    // the log.
    EXPECT_NE(failed.find("] exportAudio() - Failed to export audio: "), std::string::npos)
        << failed;
}

TEST_F(AudioPlayerViewTest, ClosingDuringAnExportNeitherStopsItNorLeavesAnythingWhenTheWindowGoes)
{
    std::filesystem::remove_all(package);
    std::filesystem::copy(*longPackage, package);
    // Closed (hidden): the player lets go of its tracks, the export goes on and reports.
    {
        // The block ends this window before the second part begins, so only one player uses the
        // package at a time.
        AudioPlayerView view(package, info);
        view.show();
        exportThroughDialog(view, out / "Closed.m4a");
        ASSERT_TRUE(view.playerManager().exporting());
        // Closing only hides this view, which lives on the stack and is asked about its export
        // afterwards. The export must not depend on the tracks that hiding lets go of.
        view.close();
        EXPECT_FALSE(view.playerManager().hasTracks());
        ASSERT_TRUE(waitUntil([&] { return !view.playerManager().exporting(); }, 120s));
        EXPECT_TRUE(std::filesystem::exists(out / "Closed.m4a"));
    }
    // Destroyed: the export stops and nothing of it stays.
    auto* view = new AudioPlayerView(package, info);
    view->show();
    exportThroughDialog(*view, out / "Gone.m4a");
    // An export that had already finished or never started would make the deletion below prove
    // nothing.
    ASSERT_TRUE(view->playerManager().exporting());
    delete view;
    waitUntil([] { return false; }, 200ms); // whatever the export still posts finds nobody
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        left.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted. Comparing the whole list also
    // catches a partial or temporary file under any name, not just "Gone.m4a".
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> { "Audio Recording T.qma", "Closed.m4a" }));
}

} // namespace
