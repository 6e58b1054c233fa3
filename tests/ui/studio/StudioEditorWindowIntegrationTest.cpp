// The studio editor's window on the X server, at its opening size (1000 by 700) and at its
// minimum (800 by 600), with each of its optional parts: a movie loaded (the segment bar and the
// time) while an export runs (the export panel under the controls), and a package without its
// movie (the player area's error). The layout holds, and the server shows what the window
// paints (studio-editor-<state>-<size>.png in the test's output folder). A failed export's alert
// shows the file's path on one line at either size.

#include "StudioMovies.h"
#include "UseX11BeforeMain.h"
#include "WindowLayoutCheck.h"
#include "WindowOnScreen.h"
#include "ui/studio/StudioEditorView.h"
#include "ui/studio/StudioEditorViewModel.h"
#include "ui/studio/StudioEditorWindowSet.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace qv;
using namespace qv::ui;

namespace {

class StudioWindow : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveX11() || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs the X server";
    }

    // A package folder with a long name, and its screen movie when given one.
    std::filesystem::path package(const std::optional<std::filesystem::path>& movie)
    {
        const auto folder = dir / "Recording-2026-01-01-10-00-00 weekly review of the designs";
        std::filesystem::create_directories(folder);
        if (movie)
            std::filesystem::copy_file(*movie, folder / ".screen.mov");
        return folder;
    }

    // The window at each of its two sizes: its layout, and its picture from the server.
    static void laidOut(StudioEditorWindow& window, const std::string& state,
        const std::vector<QWidget*>& moving = {})
    {
        for (const QSize size : { QSize(1000, 700), QSize(800, 600) }) {
            const std::string name = state + "-" + std::to_string(size.width());
            SCOPED_TRACE(name);
            window.resize(size);
            EXPECT_TRUE(test::waitUntil(
                [&] { return window.windowHandle()->isExposed() && window.size() == size; }));
            QApplication::processEvents();
            EXPECT_EQ(window.minimumSize(), QSize(800, 600));
            EXPECT_EQ(test::WindowLayoutCheck(window).report(), "");
            EXPECT_FALSE(test::screenshotOnceShown(window, "studio-editor-" + name + ".png", moving)
                             .isNull())
                << "the server shows what the window paints";
        }
    }

    test::TempDir dir;
    StudioEditorWindowSet windows;
};

} // namespace

TEST_F(StudioWindow, ItsLayoutHoldsAtItsOpeningAndMinimumSizesWithEachOfItsParts)
{
    const auto movie = test::colourPerSecondMovie(dir / "clip.mov", 30, true, 30, "640x360");
    const auto folder = package(movie);
    {
        auto handle = windows.open(folder, "Studio Editor - " + folder.filename().string(), {});
        QPointer<StudioEditorWindow> window = StudioEditorWindowSet::windowOf(handle.get());
        ASSERT_TRUE(window);
        StudioEditorViewModel& model = window->view().model();
        ASSERT_TRUE(test::waitUntil([&] { return model.duration() > 0; }));
        model.seek(29); // the widest readout this movie has
        // An export that runs its whole length and is refused only at the end, where a folder
        // holds the name chosen: the window shows its panel meanwhile, and no file manager is
        // asked to show anything.
        std::filesystem::create_directory(dir / "taken.mov");
        model.exportVideo(dir / "taken.mov");
        ASSERT_TRUE(model.isExporting());
        laidOut(*window, "exporting",
            { window->findChild<QWidget*>(QStringLiteral("exportPanel")),
                window->findChild<QWidget*>(QStringLiteral("videoSurface")) });
        EXPECT_TRUE(model.isExporting()) << "what was checked is the exporting window";
        ASSERT_TRUE(test::waitUntil([&] { return !model.isExporting(); }, std::chrono::minutes(5)));
        auto* alert = window->findChild<QMessageBox*>(QStringLiteral("exportFailedAlert"));
        ASSERT_TRUE(alert);
        alert->close();
        window->close();
        ASSERT_TRUE(test::waitUntil([&] { return !window; }));
    }

    std::filesystem::remove(folder / ".screen.mov");
    auto handle = windows.open(folder, "Studio Editor - " + folder.filename().string(), {});
    QPointer<StudioEditorWindow> window = StudioEditorWindowSet::windowOf(handle.get());
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::waitUntil(
        [&] { return window->findChild<QWidget*>(QStringLiteral("errorView"))->isVisible(); }));
    laidOut(*window, "no-movie");
    window->close();
    ASSERT_TRUE(test::waitUntil([&] { return !window; }));
}

TEST_F(StudioWindow, AFailedExportShowsThePathOnOneLineAtEitherSize)
{
    const auto movie = test::colourPerSecondMovie(dir / "clip.mov", 1, false);
    const auto folder = package(movie);
    auto handle = windows.open(folder, "Studio Editor - " + folder.filename().string(), {});
    QPointer<StudioEditorWindow> window = StudioEditorWindowSet::windowOf(handle.get());
    ASSERT_TRUE(window);
    StudioEditorViewModel& model = window->view().model();
    ASSERT_TRUE(test::waitUntil([&] { return model.duration() > 0; }));
    // A folder holds the name chosen: the export is refused at its end, naming the file. Two
    // names, as whether a line just fits depends on its last pixel.
    const std::filesystem::path names[] = { "older.mov", "Weekly review, take 2.mov" };
    for (const auto& name : names)
        std::filesystem::create_directories(dir / "Videos" / name);
    for (const auto& [size, name] :
        { std::pair { QSize(1000, 700), names[0] }, std::pair { QSize(1000, 700), names[1] },
            std::pair { QSize(800, 600), names[0] }, std::pair { QSize(800, 600), names[1] } }) {
        SCOPED_TRACE(testing::Message() << size.width() << " " << name);
        const auto chosen = dir / "Videos" / name;
        window->resize(size);
        ASSERT_TRUE(test::waitUntil(
            [&] { return window->windowHandle()->isExposed() && window->size() == size; }));
        model.exportVideo(chosen);
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                alert = window->findChild<QMessageBox*>(QStringLiteral("exportFailedAlert"));
                return alert && alert->isVisible();
            },
            std::chrono::minutes(2)));
        auto* reason = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(reason);
        const QString text = reason->text();
        ASSERT_TRUE(text.contains(QString::fromStdString(chosen.string()))) << text.toStdString();
        // The whole line fits the label's width, which lays it out as one line, and the alert
        // is no wider than the window.
        EXPECT_GE(
            reason->contentsRect().width(), QFontMetrics(reason->font()).horizontalAdvance(text))
            << text.toStdString();
        EXPECT_EQ(reason->heightForWidth(reason->width()), reason->heightForWidth(10000))
            << "the reason breaks across lines at " << reason->width() << " px";
        EXPECT_LE(alert->width(), window->width());
        EXPECT_EQ(test::WindowLayoutCheck(*alert).report(), "");
        EXPECT_FALSE(test::screenshotOnceShown(*alert,
            "studio-editor-export-failed-" + std::to_string(size.width()) + "-"
                + std::to_string(name.string().size()) + ".png")
                         .isNull());
        alert->close();
        ASSERT_TRUE(test::waitUntil(
            [&] { return !window->findChild<QMessageBox*>(QStringLiteral("exportFailedAlert")); }));
    }
    window->close();
    ASSERT_TRUE(test::waitUntil([&] { return !window; }));
}
