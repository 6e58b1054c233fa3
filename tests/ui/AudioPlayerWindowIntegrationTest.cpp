// The audio package player's window on the X server: its size and title as the server has
// them, its colours on screen (the panel's fill, the accent), and a picture of it beside the
// test program to look at.

#include "ui/audioplayer/AudioPlayerColors.h"
#include "ui/audioplayer/AudioPlayerManager.h"
#include "ui/audioplayer/AudioPlayerView.h"
#include "ui/audioplayer/VolumeSlider.h"

#include "AudioPackageFixtures.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"

#include <QGuiApplication>
#include <QImage>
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

} // namespace
