// Every window the application places lies wholly on the screen that holds it, read from the X
// server without a window manager and (as ui.ScreenPlacementIntegrationTest.openbox) under
// openbox, whose decorations count: a window placed where it would hang off the bottom edge (the
// Settings window once stood at 1320,587, 512 high, on a 1920 by 1080 screen) comes up whole,
// moved no further than it must; the Settings window opened with the pointer in a corner and a
// trimmer at its opening size stand whole on the screen.
#include "ui/settings/SettingsWindow.h"
#include "ui/style/ScreenPlacement.h"
#include "ui/trimmer/VideoTrimmerManager.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "RecorderDesktopTest.h"
#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "UseX11BeforeMain.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace qv;
using qv::test::rectText;
using qv::test::waitUntil;
using ui::ScreenPlacement::within;

class ScreenPlacementIntegrationTest : public test::RecorderDesktopTest {
protected:
    QRect screen() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // The window as the server shows it: under a window manager, its frame with the
    // decorations, once the manager has put them around it.
    QRect frameOnServer(const QWidget& window) const
    {
        const auto id = static_cast<uint32_t>(window.winId());
        return desktop->placeOf(desktop->topLevelOf(id));
    }
    bool framed(const QWidget& window) const
    {
        return !desktop->windowManagerRuns()
            || !desktop->undecorated(static_cast<uint32_t>(window.winId()));
    }
    // Waits until `window` stands whole on the screen, as the server shows it.
    void expectWholeOnScreen(QWidget& window, const char* name)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << name;
        ASSERT_TRUE(waitUntil([&] { return framed(window); })) << name << " is not framed";
        EXPECT_TRUE(waitUntil([&] { return screen().contains(frameOnServer(window)); }))
            << name << " at " << rectText(frameOnServer(window)) << ", the screen "
            << rectText(screen());
    }
};

} // namespace

TEST(ScreenPlacement, AFrameMovesInFromTheEdgesItCrossesAndNoFurther)
{
    const QRect area(0, 0, 1920, 1080);
    struct Case {
        const char* name;
        QRect frame;
        QRect placed;
    };
    for (const Case& c : {
             Case { "inside", QRect(100, 100, 600, 512), QRect(100, 100, 600, 512) },
             Case { "below", QRect(1320, 587, 602, 533), QRect(1318, 547, 602, 533) },
             Case { "right and above", QRect(1800, -40, 300, 200), QRect(1620, 0, 300, 200) },
             Case { "left", QRect(-10, 500, 300, 200), QRect(0, 500, 300, 200) },
             Case { "larger", QRect(300, 300, 2000, 1200), QRect(0, 0, 2000, 1200) },
         }) {
        EXPECT_EQ(rectText(within(c.frame, area)), rectText(c.placed)) << c.name;
        EXPECT_EQ(rectText(within(c.frame.translated(1920, 0), area.translated(1920, 0))),
            rectText(c.placed.translated(1920, 0)))
            << c.name << ", on a second screen";
    }
    EXPECT_EQ(rectText(within(QRect(5, 5, 10, 10), QRect())), "5,5 10 x 10") << "no screen";
}

// A decorated window placed where its frame would hang 19 px below the screen comes up whole.
TEST_F(ScreenPlacementIntegrationTest, AWindowPlacedOffTheEdgeComesUpWholeOnTheScreen)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Placed"));
    window.setFixedSize(600, 512);
    window.move(1320, 587);
    ui::ScreenPlacement::keepOnScreen(window);
    window.show();
    ASSERT_NO_FATAL_FAILURE(expectWholeOnScreen(window, "the window"));
    // A window manager may place it anew by its own rule; on a bare server it stands where it
    // was put, moved no further than it must.
    if (!desktop->windowManagerRuns()) {
        EXPECT_EQ(rectText(frameOnServer(window)), "1320,568 600 x 512");
    }
    EXPECT_EQ(window.size(), QSize(600, 512));
}

// Settings opened with the pointer in the screen's bottom right corner, and a trimmer, at their
// opening sizes.
TEST_F(ScreenPlacementIntegrationTest, SettingsAndTheTrimmerOpenWholeOnTheScreen)
{
    input->moveTo(screen().bottomRight() - QPoint(5, 5));
    ui::SettingsWindow* settings = ui::SettingsWindow::present();
    ASSERT_NO_FATAL_FAILURE(expectWholeOnScreen(*settings, "Settings"));
    settings->close();

    const auto movie = home / "rec.mov";
    ASSERT_TRUE(test::makeMovie(movie, "testsrc2=size=320x180:rate=30", 1));
    auto& trimmers = ui::VideoTrimmerManager::shared();
    trimmers.openTrimmer(movie);
    ui::VideoTrimmerView* trimmer = trimmers.trimmer(movie);
    ASSERT_TRUE(trimmer);
    ASSERT_NO_FATAL_FAILURE(expectWholeOnScreen(*trimmer, "the trimmer"));
    trimmers.discardAllTrimmers();
}
