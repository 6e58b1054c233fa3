// The studio editor's window on the X server, at its opening size (1000 by 700) and at its
// minimum (800 by 600), with each of its optional parts: a movie loaded (the segment bar and the
// time) while an export runs (the export panel under the controls), and a package without its
// movie (the player area's error). The layout holds, and the server shows what the window
// paints (studio-editor-<state>-<size>.png in the test's output folder).

#include "StudioMovies.h"
#include "UseX11BeforeMain.h"
#include "WindowLayoutCheck.h"
#include "WindowOnScreen.h"
#include "ui/studio/StudioEditorView.h"
#include "ui/studio/StudioEditorViewModel.h"
#include "ui/studio/StudioEditorWindowSet.h"

#include <QApplication>
#include <QGuiApplication>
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
