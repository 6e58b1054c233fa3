// The studio editor's views on the offscreen platform: the time readout, what is enabled
// when, the player area's cases, the segment bar's geometry, colours, clicks, drags and menu,
// why an export failed (on a read-only and on a full file system of the test's own), and
// closing with the close button.

#include "ui/studio/StudioEditorView.h"
#include "StudioMovies.h"
#include "platform/core/Console.h"
#include "ui/studio/StudioControlsBar.h"
#include "ui/studio/StudioEditorWindowSet.h"
#include "ui/studio/StudioText.h"
#include "ui/studio/TimelineView.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace qv;
using namespace qv::ui;
using test::consoleLinesOf;
using Lines = std::vector<std::string>;

namespace {

class StudioViews : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new test::TempDir;
        test::colourPerSecondMovie(*s_dir / "clip.mov", 10, false, 10, "64x36");
        test::makeFixture(
            { "-f", "lavfi", "-i", "color=c=black:s=32x32:r=1:d=200", "-c:v", "libx264", "-preset",
                "ultrafast", "-pix_fmt", "yuv420p", (*s_dir / "long.mov").string() });
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::filesystem::path movie(const char* name) { return *s_dir / name; }
    // A package folder with its screen movie linked in.
    std::filesystem::path package(const char* screenMovie)
    {
        const auto folder = dir / "Recording-2026-01-01-10-00-00";
        std::filesystem::create_directories(folder);
        if (screenMovie)
            std::filesystem::copy_file(movie(screenMovie), folder / ".screen.mov");
        return folder;
    }

    static inline test::TempDir* s_dir = nullptr;
    test::TempDir dir;
};

template <class W> W* child(QWidget& parent, const char* name)
{
    return parent.findChild<W*>(QString::fromLatin1(name));
}

// The pointer as the bar receives it: press, moves with the button held, release.
void mouse(QWidget& widget, QEvent::Type type, QPoint at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}
void press(QWidget& w, QPoint at)
{
    mouse(w, QEvent::MouseButtonPress, at);
}
void moveTo(QWidget& w, QPoint at)
{
    mouse(w, QEvent::MouseMove, at);
}
void release(QWidget& w, QPoint at)
{
    mouse(w, QEvent::MouseButtonRelease, at);
}
void click(QWidget& w, QPoint at)
{
    press(w, at);
    release(w, at);
}

// The part of a test that needs file systems of its own runs in a fresh process of this program,
// in a mount namespace where the folder this variable names holds "read-only" (a read-only file
// system) and "full" (a small one).
const char* const kChildVariable = "QV_STUDIO_VIEWS_CHILD";

// Exports from the window as a person does: Export, the folder in the save dialog, the file's
// name typed, Save. The alert that follows, once shown.
QMessageBox* exportFromTheWindow(QWidget& view, const std::filesystem::path& file)
{
    QTest::mouseClick(child<QPushButton>(view, "exportButton"), Qt::LeftButton);
    QFileDialog* dialog = nullptr;
    if (!test::waitUntil([&] {
            dialog = view.window()->findChild<QFileDialog*>(QStringLiteral("exportSaveDialog"));
            return dialog && dialog->isVisible();
        }))
        return nullptr;
    dialog->setDirectory(QString::fromStdString(file.parent_path().string()));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    name->clear();
    QTest::keyClicks(name, QString::fromStdString(file.filename().string()));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);

    QMessageBox* alert = nullptr;
    test::waitUntil(
        [&] {
            alert = child<QMessageBox>(view, "exportFailedAlert");
            return alert && alert->isVisible();
        },
        std::chrono::minutes(2));
    return alert && alert->isVisible() ? alert : nullptr;
}

// The colour painted at (x, y) of a widget.
QColor painted(QWidget& widget, int x, int y)
{
    return widget.grab().toImage().pixelColor(x, y);
}

} // namespace

TEST(StudioText, FormatsTimesAsMinutesAndTwoDigitSeconds)
{
    const std::pair<double, const char*> cases[]
        = { { 0, "0:00" }, { 200, "3:20" }, { 59.99, "0:59" }, { 65, "1:05" }, { 3600, "60:00" },
              { 3725.4, "62:05" }, { std::nan(""), "0:00" } };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(studioText::formatTime(seconds), text) << seconds;
}

TEST_F(StudioViews, ControlsFollowThePlayerTheDurationAndTheExport)
{
    StudioEditorViewModel model;
    StudioControlsBar bar(model);
    bar.resize(800, 60);
    bar.show();
    auto* play = child<QToolButton>(bar, "playPauseButton");
    auto* split = child<QToolButton>(bar, "splitButton");
    auto* exportButton = child<QPushButton>(bar, "exportButton");
    auto* time = child<QLabel>(bar, "timeLabel");
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(split->isEnabled());
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_FALSE(time->isVisible());
    EXPECT_EQ(split->toolTip(), "Split video at current time");

    ASSERT_TRUE(test::loaded(model, movie("long.mov")));
    EXPECT_TRUE(play->isEnabled() && split->isEnabled() && exportButton->isEnabled());
    EXPECT_TRUE(time->isVisible());
    EXPECT_EQ(time->text(), "0:00 / 3:20");
    model.seek(65);
    EXPECT_EQ(time->text(), "1:05 / 3:20");
    EXPECT_EQ(play->accessibleName(), "Play");
    // Split takes the model's time at the click.
    EXPECT_EQ(consoleLinesOf([&] { split->click(); }), Lines { "✂️ Split segment at 65.0s" });

    // Exporting: Export is off, play and Split stay on.
    // (into a folder that is gone: it fails, and shows nothing in a file manager)
    model.exportVideo(dir / "gone" / "busy.mov");
    EXPECT_TRUE(model.isExporting());
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_TRUE(play->isEnabled() && split->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return !model.isExporting(); }, std::chrono::minutes(5)));
    EXPECT_TRUE(exportButton->isEnabled());
}

TEST_F(StudioViews, TheSaveDialogProposesAMovieAndCancellingExportsNothing)
{
    StudioEditorViewModel model;
    ASSERT_TRUE(test::loaded(model, movie("clip.mov")));
    StudioControlsBar bar(model);
    bar.show();
    bar.showSaveDialog();
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList { "QuickTime Movie (*.mov)" });
    EXPECT_EQ(dialog->defaultSuffix(), "mov");
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_TRUE(dialog->selectedFiles()[0].endsWith("/Exported Video.mov"))
        << dialog->selectedFiles()[0].toStdString();
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    dialog->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.isExporting());
    EXPECT_FALSE(model.errorMessage());
}

TEST_F(StudioViews, ThePlayerAreaShowsLoadingTheMovieOrWhyNot)
{
    struct Case {
        const char* name;
        std::function<std::filesystem::path()> make;
        const char* page;
        bool timeline;
        std::string error;
    };
    const Case cases[] = {
        { "playable", [&] { return package("clip.mov"); }, "videoSurface", true, "" },
        { "no screen movie", [&] { return package(nullptr); }, "errorView", false,
            "Video file not found" },
        { "a link out of the package",
            [&] {
                const auto folder = package(nullptr);
                std::filesystem::create_symlink(movie("clip.mov"), folder / ".screen.mov");
                return folder;
            },
            "errorView", false, "Video file not found" },
        { "a folder named like the movie",
            [&] {
                const auto folder = package(nullptr);
                std::filesystem::create_directory(folder / ".screen.mov");
                return folder;
            },
            "errorView", false, "" },
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "Recording-2026-01-01-10-00-00");
        StudioEditorView view(c.make());
        EXPECT_TRUE(child<QWidget>(view, "emptyLabel")->isVisibleTo(&view)) << "before it appears";
        view.resize(1000, 700);
        view.show();
        auto* page = child<QWidget>(view, c.page);
        EXPECT_TRUE(test::waitUntil([&] { return page->isVisible(); })) << c.name;
        EXPECT_EQ(child<QLabel>(view, "titleLabel")->text(), "Recording-2026-01-01-10-00-00");
        EXPECT_EQ(child<QWidget>(view, "timelineView")->isVisible(), c.timeline) << c.name;
        if (std::string(c.page) == "errorView") {
            const auto text = child<QLabel>(view, "errorLabel")->text().toStdString();
            if (!c.error.empty())
                EXPECT_EQ(text, c.error) << c.name;
            else
                EXPECT_FALSE(text.empty()) << c.name;
        }
        EXPECT_FALSE(child<QWidget>(view, "exportPanel")->isVisible());
        view.windowClosed();
    }
}

TEST_F(StudioViews, TheSegmentBarDrawsTheSegmentsAndThePlayhead)
{
    StudioEditorViewModel model;
    ASSERT_TRUE(test::loaded(model, movie("clip.mov")));
    TimelineView bar(model);
    bar.resize(400, TimelineView::kHeight);
    bar.show();
    EXPECT_EQ(bar.height(), 50);
    // One segment over the whole width, blue; the playhead white at the leading edge.
    EXPECT_TRUE(test::near(painted(bar, 200, 25), TimelineView::activeColor(), 2));
    EXPECT_TRUE(test::near(painted(bar, 398, 25), TimelineView::activeColor(), 2));
    EXPECT_TRUE(test::near(painted(bar, 0, 2), Qt::white, 2));
    EXPECT_TRUE(test::near(painted(bar, 1, 48), Qt::white, 2));

    model.splitSegment(4.0);
    EXPECT_DOUBLE_EQ(bar.segmentWidth(model.segments()[0], 400), 160);
    model.toggleSegment(model.segments()[1].id);
    model.seek(10.0);
    EXPECT_DOUBLE_EQ(bar.playheadOffset(400), 400);
    model.seek(5.0);
    const QImage image = bar.grab().toImage();
    EXPECT_TRUE(test::near(image.pixelColor(100, 25), TimelineView::activeColor(), 2));
    // Red at half opacity over the grey track on the window's background.
    const QColor inactive = image.pixelColor(300, 25);
    EXPECT_GT(inactive.red(), inactive.blue() + 60) << inactive.name().toStdString();
    EXPECT_TRUE(test::near(image.pixelColor(201, 25), Qt::white, 2)) << "playhead at 5 s";
    // The margins above and below the track show no segment.
    EXPECT_FALSE(test::near(image.pixelColor(100, 2), TimelineView::activeColor(), 40));
    // The edge between the segments carries the dark outline.
    EXPECT_LT(image.pixelColor(160, 25).lightness(), image.pixelColor(300, 25).lightness());
    EXPECT_EQ(bar.time(-30, 400), 0.0);
    EXPECT_EQ(bar.time(200, 400), 5.0);
    EXPECT_EQ(bar.time(900, 400), 10.0);
    EXPECT_EQ(bar.time(200, 0), 0.0);
}

TEST_F(StudioViews, AClickSwitchesASegmentAndSeeksThereAndOtherPressesSeekOnRelease)
{
    StudioEditorViewModel model;
    ASSERT_TRUE(test::loaded(model, movie("clip.mov")));
    TimelineView bar(model);
    bar.resize(400, TimelineView::kHeight);
    bar.show();
    model.splitSegment(4.0);
    model.seek(1.0);

    // One click on a segment switches it and seeks to the point clicked, in one gesture.
    click(bar, QPoint(300, 25));
    EXPECT_FALSE(model.segments()[1].isActive);
    EXPECT_EQ(model.currentTime(), 7.5);
    click(bar, QPoint(100, 25));
    EXPECT_FALSE(model.segments()[0].isActive);
    EXPECT_FALSE(model.segments()[1].isActive) << "only the segment clicked";
    EXPECT_EQ(model.currentTime(), 2.5);
    click(bar, QPoint(60, 25));
    click(bar, QPoint(300, 25));
    EXPECT_TRUE(model.segments()[0].isActive);
    EXPECT_TRUE(model.segments()[1].isActive);

    // A click in the margin above the track seeks there.
    click(bar, QPoint(200, 2));
    EXPECT_EQ(model.currentTime(), 5.0);
    EXPECT_TRUE(model.segments()[1].isActive);

    // A press that moves before its release seeks at the release, switching nothing.
    press(bar, QPoint(300, 25));
    moveTo(bar, QPoint(330, 25));
    release(bar, QPoint(360, 25));
    EXPECT_EQ(model.currentTime(), 9.0);
    EXPECT_TRUE(model.segments()[1].isActive);

    // A click on the playhead (over a segment) seeks, switching nothing.
    click(bar, QPoint(361, 25));
    EXPECT_EQ(model.currentTime(), 361 / 40.0);
    EXPECT_TRUE(model.segments()[1].isActive);

    // Dragging the playhead: nothing before 10 points, then every move, then the release.
    model.seek(5.0);
    std::vector<double> seeks;
    QObject::connect(&model, &StudioEditorViewModel::currentTimeChanged,
        [&] { seeks.push_back(model.currentTime()); });
    press(bar, QPoint(201, 25));
    moveTo(bar, QPoint(206, 25));
    EXPECT_TRUE(seeks.empty());
    moveTo(bar, QPoint(220, 25));
    moveTo(bar, QPoint(240, 25));
    release(bar, QPoint(240, 25));
    EXPECT_EQ(seeks, (std::vector<double> { 5.5, 6.0, 6.0 }));
    EXPECT_TRUE(model.segments()[1].isActive);
}

TEST_F(StudioViews, ASegmentsMenuSwitchesIt)
{
    StudioEditorViewModel model;
    ASSERT_TRUE(test::loaded(model, movie("clip.mov")));
    TimelineView bar(model);
    bar.resize(400, TimelineView::kHeight);
    bar.show();
    model.splitSegment(4.0);
    std::vector<QString> titles;
    const auto chooseFromMenu = [&] {
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, QPoint(300, 25), bar.mapToGlobal(QPoint(300, 25)));
        QApplication::sendEvent(&bar, &event);
        QMenu* menu = nullptr;
        for (QMenu* shown : bar.findChildren<QMenu*>(QStringLiteral("segmentMenu")))
            if (shown->isVisible())
                menu = shown;
        ASSERT_TRUE(menu);
        titles.push_back(menu->actions().value(0)->text());
        menu->actions().value(0)->trigger();
        menu->close();
    };
    chooseFromMenu();
    EXPECT_FALSE(model.segments()[1].isActive);
    chooseFromMenu();
    EXPECT_TRUE(model.segments()[1].isActive);
    EXPECT_EQ(titles, (std::vector<QString> { "Disable Segment", "Enable Segment" }));
    EXPECT_TRUE(model.segments()[0].isActive);
}

TEST_F(StudioViews, TheCloseButtonClosesOnlyItsOwnWindowOnce)
{
    QWidget other;
    other.setWindowTitle("another window");
    other.show();
    StudioEditorWindowSet windows;
    int closed = 0;
    std::shared_ptr<StudioEditorWindows::Window> handle;
    const auto opening = consoleLinesOf([&] {
        handle = windows.open(package("clip.mov"), "Studio Editor - Recording-2026-01-01-10-00-00",
            [&](StudioEditorWindows::Window* window) {
                EXPECT_EQ(window, handle.get());
                ++closed;
            });
    });
    QPointer<StudioEditorWindow> window = StudioEditorWindowSet::windowOf(handle.get());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Studio Editor - Recording-2026-01-01-10-00-00");
    // 1000 by 700, or as much as its screen holds with the window's frame (the offscreen one is
    // 800 by 600), its minimum of 800 by 600 lowered to that.
    const QSize room = window->screen()->availableGeometry().size()
        - (window->frameGeometry().size() - window->size());
    EXPECT_EQ(window->size(), QSize(1000, 700).boundedTo(room));
    EXPECT_EQ(window->minimumSize(), QSize(800, 600).boundedTo(room));
    ASSERT_TRUE(test::waitUntil([&] { return window->view().model().duration() > 0; }));
    // Activating another window meanwhile does not make it the one that closes.
    QApplication::setActiveWindow(&other);
    auto* close = child<QToolButton>(*window, "closeButton");
    const auto lines = consoleLinesOf([&] {
        close->click();
        close->click();
        EXPECT_TRUE(test::waitUntil([&] { return !window || !window->isVisible(); }));
    });
    EXPECT_EQ(lines,
        (Lines { "🚪 Closing editor...", "🧹 Cleanup called",
            "🗑️ Destroying StudioEditorViewModel", "✅ StudioEditorViewModel destroyed",
            "🧹 Cleanup called", "⚠️ Already destroyed" }));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(other.isVisible());
}

TEST_F(StudioViews, AFailedExportShowsWhyInTheWindowNamingTheFileChosen)
{
    StudioEditorView view(package("clip.mov"));
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.model().duration() > 0; }));
    // The alert's reason, what the model keeps of it, and the alert closed with its button.
    const auto reasonShown = [&](QMessageBox* alert) {
        EXPECT_EQ(alert->windowTitle(), "Export Failed");
        EXPECT_EQ(alert->text(), "Export Failed");
        const std::string reason = alert->informativeText().toStdString();
        EXPECT_TRUE(
            view.model().errorMessage() && view.model().errorMessage()->ends_with(": " + reason))
            << view.model().errorMessage().value_or("");
        QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
        EXPECT_TRUE(
            test::waitUntil([&] { return !child<QMessageBox>(view, "exportFailedAlert"); }));
        EXPECT_TRUE(child<QWidget>(view, "videoSurface")->isVisible()) << "the movie stays";
        return reason;
    };

    if (const char* folder = std::getenv(kChildVariable)) {
        // Writing fails at the start (read-only) or along the way (full): the reason names the
        // file chosen, not the hidden one written first.
        const std::filesystem::path full = std::filesystem::path(folder) / "full";
        struct statvfs room { };
        ASSERT_EQ(::statvfs(full.c_str(), &room), 0);
        const int filler = ::open((full / "filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_EQ(::posix_fallocate(filler, 0,
                      static_cast<off_t>(room.f_bavail * room.f_frsize - 2 * room.f_frsize)),
            0);
        ::close(filler);
        const std::pair<const char*, const char*> cases[]
            = { { "read-only", "Read-only file system" }, { "full", "No space left on device" } };
        for (const auto& [place, why] : cases) {
            SCOPED_TRACE(place);
            const auto chosen = std::filesystem::path(folder) / place / "older.mov";
            QMessageBox* alert = exportFromTheWindow(view, chosen);
            ASSERT_TRUE(alert);
            const std::string reason = reasonShown(alert);
            EXPECT_NE(reason.find("\"" + chosen.string() + "\""), std::string::npos) << reason;
            EXPECT_NE(reason.find(why), std::string::npos) << reason;
            EXPECT_EQ(reason.find(".partial"), std::string::npos) << reason;
        }
        return;
    }

    // Every segment off: nothing to export.
    view.model().toggleSegment(view.model().segments()[0].id);
    QMessageBox* alert = exportFromTheWindow(view, dir / "none.mov");
    ASSERT_TRUE(alert);
    EXPECT_EQ(reasonShown(alert), "No active segments to export");
    view.model().toggleSegment(view.model().segments()[0].id);

    const auto result
        = test::runProgram({ "unshare", "--mount", "--propagation", "private", "sh", "-c",
            "mkdir \"$0/full\" \"$0/read-only\" && mount -t tmpfs -o size=256k qvtest \"$0/full\" "
            "&& mount -t tmpfs -o ro qvtest \"$0/read-only\" || exit 77; exec \"$@\"",
            dir.path().string(), "env", std::string(kChildVariable) + "=" + dir.path().string(),
            std::filesystem::read_symlink("/proc/self/exe").string(),
            "--gtest_filter=StudioViews.AFailedExportShowsWhyInTheWindowNamingTheFileChosen" });
    if (result.exitCode == 77)
        GTEST_SKIP() << "no file system of our own can be mounted here";
    EXPECT_EQ(result.exitCode, 0) << result.output;
    view.windowClosed();
}
