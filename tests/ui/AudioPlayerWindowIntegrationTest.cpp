// The audio package player's window on the X server: its size and title as the server has
// them, its colours on screen (the panel's fill, the accent), its layout in each of its states,
// and pictures of it beside the test program to look at.

#include "ui/audioplayer/AudioPlayerColors.h"
#include "ui/audioplayer/AudioPlayerManager.h"
#include "ui/audioplayer/AudioPlayerView.h"
#include "ui/audioplayer/VolumeSlider.h"

#include "AudioPackageFixtures.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "WindowLayoutCheck.h"
#include "WindowOnScreen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace {

TEST(AudioPlayerWindow, ShowsAtItsFixedSizeWithItsTitleAndColoursOnTheXServer)
{
    if (!qv::test::haveX11())
        GTEST_SKIP() << "no X server (run through scripts/test)";
    qv::test::PrivateSink sink("audioplayerwindow");
    qv::test::TempDir dir;
    const auto package = qv::test::makePackage(
        dir.path(), "Audio Recording T", { 440, 10, 0.25 }, { 880, 8, 0.25 });
    ASSERT_FALSE(package.empty());
    qv::AudioPackageInfo info;
    info.sysVol = 1.5f;
    info.micVol = 0.5f;
    qv::ui::AudioPlayerView view(package, info);
    view.show();
    ASSERT_TRUE(qv::test::waitUntil(
        [&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
    EXPECT_EQ(view.windowHandle()->title().toStdString(), "Audio Recording T.qma");
    EXPECT_EQ(view.windowHandle()->size(), QSize(400, 100));
    EXPECT_EQ(view.windowHandle()->minimumSize(), QSize(400, 100));
    EXPECT_EQ(view.windowHandle()->maximumSize(), QSize(400, 100));

    view.playerManager().play();
    ASSERT_TRUE(qv::test::waitUntil([&] { return view.playerManager().progress() > 0.15; }));
    view.playerManager().pause();
    // What the server shows once the window has painted its paused state: the play symbol
    // (bright in the middle, where the pause symbol has its gap).
    auto* play = view.findChild<QWidget*>(QStringLiteral("playPauseButton"));
    ASSERT_TRUE(play);
    const QPoint playMiddle = play->mapTo(&view, play->rect().center());
    QImage shot;
    ASSERT_TRUE(qv::test::waitUntil([&] {
        shot = view.screen()->grabWindow(view.winId()).toImage();
        return shot.size() == QSize(400, 100) && qGray(shot.pixel(playMiddle)) > 180;
    }));
    shot.save(QString::fromStdString(qv::test::outputFile("audio-player.png").string()));
    // The panel's translucent fill in the corner, as a window without a compositing manager
    // shows it (over black; a window nothing painted is black, dark as well).
    const QColor panel = qv::ui::AudioPlayerColors::fill();
    const QColor corner = shot.pixelColor(4, 4);
    for (const auto& [shown, painted] :
        { std::pair { corner.redF(), panel.redF() }, std::pair { corner.greenF(), panel.greenF() },
            std::pair { corner.blueF(), panel.blueF() } })
        EXPECT_NEAR(shown, painted * panel.alphaF(), 2.0 / 255) << corner.name().toStdString();
    // The accent blue at the start of the system volume bar.
    auto* volume = view.findChild<qv::ui::VolumeSlider*>(QStringLiteral("systemVolumeSlider"));
    ASSERT_TRUE(volume);
    const QPoint fill = volume->mapTo(&view, QPoint(4, volume->height() / 2));
    const QColor accent = shot.pixelColor(fill);
    EXPECT_GT(accent.blue(), 180) << accent.name().toStdString();
    EXPECT_LT(accent.red(), 80) << accent.name().toStdString();
}

// At its one size, 400 by 100: playing, exporting (Export spins in place of its symbol), and a
// package it cannot play, whose reason is longer than the row it replaces the position with.
TEST(AudioPlayerWindow, ItsLayoutHoldsWithEachOfItsParts)
{
    if (!qv::test::haveX11())
        GTEST_SKIP() << "no X server (run through scripts/test)";
    qv::test::PrivateSink sink("audioplayerlayout");
    qv::test::TempDir dir;
    const auto package = qv::test::makePackage(
        dir.path(), "Audio Recording T", { 440, 60, 0.25 }, { 880, 60, 0.25 });
    ASSERT_FALSE(package.empty());
    const auto laidOut = [](qv::ui::AudioPlayerView& view, const std::string& state,
                             const std::vector<QWidget*>& moving = {}) {
        SCOPED_TRACE(state);
        EXPECT_TRUE(qv::test::waitUntil(
            [&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
        QApplication::processEvents();
        EXPECT_EQ(view.size(), QSize(400, 100));
        EXPECT_EQ(qv::test::WindowLayoutCheck(view).report(), "");
        EXPECT_FALSE(
            qv::test::screenshotOnceShown(view, "audio-player-" + state + ".png", moving).isNull())
            << "the server shows what the window paints";
    };

    {
        qv::AudioPackageInfo info;
        info.sysVol = 4.0f; // the widest readouts, "400%"
        info.micVol = 4.0f;
        qv::ui::AudioPlayerView view(package, info);
        view.show();
        view.playerManager().play();
        ASSERT_TRUE(qv::test::waitUntil([&] { return view.playerManager().progress() > 0; }));
        laidOut(view, "playing");

        auto& manager = view.playerManager();
        manager.exportTo(dir / "mix.m4a", {});
        ASSERT_TRUE(manager.exporting());
        laidOut(view, "exporting", { view.findChild<QWidget*>(QStringLiteral("exportButton")) });
        EXPECT_TRUE(manager.exporting()) << "what was checked is the exporting window";
    } // the window goes: its export is cancelled

    qv::AudioPackageInfo broken;
    broken.format = "m4a" + std::string(200, 'x');
    qv::ui::AudioPlayerView view(package, broken);
    view.show();
    ASSERT_TRUE(view.findChild<QLabel*>(QStringLiteral("loadErrorLabel"))->isVisible());
    laidOut(view, "cannot-play");
}

} // namespace
