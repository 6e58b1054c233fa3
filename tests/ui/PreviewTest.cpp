// The post-recording preview cards on the offscreen platform: the menu for each kind of file
// and trim setting, what each action does to the file and the card, the windows the manager
// keeps, the thumbnails it makes from real files, "Trim" opening the trimmer window, and closing
// by itself once the pointer left.
#include "ui/shell/PreviewManager.h"
#include "ui/shell/PreviewView.h"
#include "ui/trimmer/VideoTrimmerManager.h"

#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "platform/desktop/SettingsStore.h"
#include "recording/TrimmerWindows.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

using namespace qv;
using namespace qv::ui;
using qv::test::waitUntil;

namespace {

// Takes the place of the real trimmer and notes the paths it is asked to open, without showing a
// window.
struct RecordedTrimmer : TrimmerWindows {
    std::vector<std::filesystem::path> opened;
    void openTrimmer(const std::filesystem::path& movie) override { opened.push_back(movie); }
};

class PreviewTest : public testing::Test {
protected:
    void SetUp() override { platform::SettingsStore::resetShared(dir / "settings"); }
    // The managers are shared and outlive each test, so cards, trimmer windows and a trimmer set
    // by a test must not reach the next one. The wait lets the trimmers finish closing before the
    // settings are reset and before the fixture removes its folder.
    void TearDown() override
    {
        PreviewManager::shared().closeAllPreviews();
        PreviewManager::shared().setTrimmer(VideoTrimmerManager::sharedPointer());
        VideoTrimmerManager::shared().discardAllTrimmers();
        EXPECT_TRUE(waitUntil([] { return VideoTrimmerManager::shared().openCount() == 0; }));
        platform::SettingsStore::resetShared();
    }

    // Makes a file that exists but holds only the word "recording", so it serves tests that need
    // no playable media. The stream is a temporary and is closed at the end of its statement, so
    // the content is written before the path is returned.
    std::filesystem::path file(const std::string& name)
    {
        std::ofstream(dir / name) << "recording";
        return dir / name;
    }
    // Needs an open card for this path, since the window is dereferenced unchecked. The reference
    // lasts only as long as that card.
    PreviewView& card(const std::filesystem::path& url)
    {
        return *PreviewManager::shared().previewWindow(url)->findChild<PreviewView*>();
    }
    // Waits, because a card may stay with the manager for a while after the action that closes it.
    bool closed(const std::filesystem::path& url)
    {
        return waitUntil([&] { return !PreviewManager::shared().previewWindow(url); });
    }

    qv::test::TempDir dir;
};

TEST_F(PreviewTest, MenuOffersTrimOnlyForVideosWhileTheTrimmerDoesNotOpenByItself)
{
    struct Case {
        const char* name;
        bool trimAfterRecord;
        bool offersTrim;
    };
    // The upper-case "b.MOV" shows that the case of the extension does not matter. "d.mp4" is a
    // video too, but loses the entry because its setting is on; the audio file and the GIF have it
    // off and still get none.
    const Case cases[]
        = { { "a.mov", false, true }, { "b.MOV", false, true }, { "c.m4v", false, true },
              { "d.mp4", true, false }, { "e.m4a", false, false }, { "f.gif", false, false } };
    for (const auto& c : cases) {
        // Written before the view and its menu are made, so both see the value of this case.
        platform::SettingsStore::shared().setValue(
            QStringLiteral("trimAfterRecord"), c.trimAfterRecord);
        // No such file exists; the menu follows from the name and the setting alone.
        PreviewView view(dir / c.name, QImage());
        auto menu = view.contextMenuItems();
        std::vector<std::string> titles;
        for (QAction* action : menu->actions())
            titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        std::vector<std::string> expected
            = { "Open", "Show in File Manager", "Delete", "-", "Copy", "Share...", "-" };
        if (c.offersTrim)
            expected.push_back("Trim");
        expected.push_back("Close");
        EXPECT_EQ(titles, expected) << c.name;
    }
}

TEST_F(PreviewTest, DeleteRemovesTheFileAtOnceAndKeepsTheCardWhenItCannot)
{
    const auto movie = file("Recording.mov");
    PreviewManager::shared().showPreview(movie, QImage(8, 8, QImage::Format_ARGB32));
    card(movie).deleteFile();
    // Checked without a wait, because the file has to be gone when deleteFile returns, whereas the
    // card may take longer to close.
    EXPECT_FALSE(std::filesystem::exists(movie));
    EXPECT_TRUE(closed(movie));

    // This file is never created, so there is nothing to delete and the deletion fails.
    const auto gone = dir / "Gone.mov";
    PreviewManager::shared().showPreview(gone, QImage(8, 8, QImage::Format_ARGB32));
    card(gone).deleteFile();
    // Here the wait is meant to time out: the card gets 600 milliseconds in which it could wrongly
    // close, so a passing run takes that long.
    EXPECT_FALSE(waitUntil([&] { return !PreviewManager::shared().previewWindow(gone); },
        std::chrono::milliseconds(600)))
        << "the card stays after a failed delete";
}

TEST_F(PreviewTest, CopyPutsTheFileOnTheClipboardAndTrimOpensTheTrimmer)
{
    auto trimmer = std::make_shared<RecordedTrimmer>();
    // Replaces the trimmer of the shared manager until TearDown puts the real one back.
    PreviewManager::shared().setTrimmer(trimmer);
    const auto movie = file("Recording.mp4");
    PreviewManager::shared().showPreview(movie, QImage(8, 8, QImage::Format_ARGB32));
    card(movie).copyToClipboard();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->urls(), QList<QUrl> { QUrl::fromLocalFile(QString::fromStdString(movie)) });
    EXPECT_TRUE(closed(movie));

    // Copying closed the first card, so the same file needs a new one before the trimmer can be
    // tried.
    PreviewManager::shared().showPreview(movie, QImage(8, 8, QImage::Format_ARGB32));
    card(movie).openTrimmer();
    EXPECT_EQ(trimmer->opened, std::vector<std::filesystem::path> { movie });
    EXPECT_TRUE(closed(movie));
}

// "Trim", chosen in the card's menu through its window, opens the application's trimmer window
// on the recording, and the card closes.
TEST_F(PreviewTest, TrimInTheMenuOpensTheTrimmerWindowOnTheRecording)
{
    const auto movie = dir / "Recording.mov";
    // The real trimmer opens this file, so it has to be a playable movie, here one second long,
    // and not the text that file() writes.
    ASSERT_TRUE(test::makeMovie(movie, "testsrc2=size=320x180:rate=30", 1));
    auto& trimmers = VideoTrimmerManager::shared();
    PreviewManager::shared().showPreview(movie);
    QWidget* window = PreviewManager::shared().previewWindow(movie);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Sent to the window and not to a widget, so Qt itself finds the child under the point. The
    // card is 300 by 200, which makes (150, 100) its middle.
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, QPoint(150, 100));
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The assignment inside the condition keeps the menu that ended the wait.
        return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr;
    }));
    QAction* trim = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Trim"))
            trim = action;
    ASSERT_TRUE(trim);
    // The menu has to be on screen before its window can take the click at the position of the
    // entry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(
        menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(trim).center());
    ASSERT_TRUE(waitUntil([&] { return trimmers.isTrimmerOpen(movie); }));
    EXPECT_EQ(
        trimmers.trimmer(movie)->windowTitle(), QStringLiteral("Video Trimmer - Recording.mov"));
    EXPECT_TRUE(trimmers.trimmer(movie)->isVisible());
    EXPECT_TRUE(closed(movie));
}

TEST_F(PreviewTest, KeepsOneCardPerFileInTheBottomRightCorner)
{
    auto& manager = PreviewManager::shared();
    const auto first = file("One.mov"), second = file("Two.mov");
    manager.showPreview(first, QImage(8, 8, QImage::Format_ARGB32));
    // Guards against the older card being deleted when the same file is shown again; the check
    // below accepts either a deleted or a hidden window.
    QPointer<QWidget> replaced = manager.previewWindow(first);
    manager.showPreview(first, QImage(8, 8, QImage::Format_ARGB32));
    EXPECT_EQ(manager.previewCount(), 1u);
    EXPECT_TRUE(!replaced || !replaced->isVisible()) << "the older card closes at once";
    manager.showPreview(second, QImage(8, 8, QImage::Format_ARGB32));
    EXPECT_EQ(manager.previewCount(), 2u);

    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is left + width - 1, hence the added 1. On an available area 800 wide
    // starting at 0, right() is 799 and the card begins at 800 - 300 - 20 = 480, which leaves a
    // margin of 20.
    const QRect expected(visible.right() + 1 - 300 - 20, visible.bottom() + 1 - 200 - 20, 300, 200);
    EXPECT_EQ(manager.previewWindow(first)->geometry(), expected);
    // Cards of different files are not staggered: the second takes exactly the place of the first.
    EXPECT_EQ(manager.previewWindow(second)->geometry(), expected);

    manager.closeAllPreviews();
    EXPECT_EQ(manager.previewCount(), 0u);
    EXPECT_FALSE(manager.previewWindow(first));
}

TEST_F(PreviewTest, ThumbnailsComeFromTheMovieAWaveformOrTheFileIcon)
{
    ASSERT_EQ(qv::test::runProgram({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc2=size=1280x720:rate=30:d=0.2", "-pix_fmt",
                                       "yuv420p", (dir / "Clip.MP4").string() })
                  .exitCode,
        0);
    const QImage frame = PreviewManager::generateThumbnail(dir / "Clip.MP4");
    EXPECT_EQ(frame.width(), 300);
    // Scaled to a width of 300, the height is 300 * 720 / 1280 = 168.75, so rounding either way is
    // accepted.
    EXPECT_NEAR(frame.height(), 169, 1);

    // None of these files is created, so the audio picture has to follow from the extension, in
    // either case of letters. The "Description" text in the image tells it from the other kinds.
    for (const char* audio : { "Voice.m4a", "Memo.QMA", "song.flac" })
        EXPECT_EQ(
            PreviewManager::generateThumbnail(dir / audio).text(QStringLiteral("Description")),
            QStringLiteral("Audio"))
            << audio;

    // The name says movie but the content is plain text, so no frame can be read from it.
    const QImage broken = PreviewManager::generateThumbnail(file("Broken.mov"));
    EXPECT_FALSE(broken.isNull()) << "the file's icon stands in";
    EXPECT_TRUE(broken.text(QStringLiteral("Description")).isEmpty());
    // Even a file that does not exist gets some picture, so a card is not left without one.
    EXPECT_FALSE(PreviewManager::generateThumbnail(dir / "missing.txt").isNull());
}

TEST_F(PreviewTest, ClosesByItselfOnlyOnceThePointerHasLeft)
{
    const auto movie = file("Recording.mov");
    PreviewManager::shared().showPreview(movie, QImage(8, 8, QImage::Format_ARGB32));
    PreviewView& view = card(movie);
    // The countdown already runs when the card appears, without the pointer ever having been over
    // it.
    EXPECT_TRUE(view.isAutoCloseScheduled());
    // Lets the fade-in finish before the pointer events begin.
    ASSERT_TRUE(waitUntil([&] { return view.opacity() == 1.0; }));

    // The events are made by hand and sent straight to the widgets. The card and its picture each
    // need their own: entering the card shows the close button and stops the countdown, entering
    // the picture shows the play button.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&view, &enter);
    // isVisibleTo asks about the button relative to the card, so the state of the window around it
    // does not matter.
    EXPECT_TRUE(view.closeButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.isAutoCloseScheduled());
    QWidget* picture = view.findChild<QWidget*>(QStringLiteral("previewPicture"));
    QCoreApplication::sendEvent(picture, &enter);
    EXPECT_TRUE(view.playButton()->isVisibleTo(&view));

    QEvent leave(QEvent::Leave);
    // The picture is left before the card that contains it, as when a real pointer moves out.
    QCoreApplication::sendEvent(picture, &leave);
    QCoreApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.playButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.closeButton()->isVisibleTo(&view));
    EXPECT_TRUE(view.isAutoCloseScheduled());
    // The limit of 12 seconds has to stay longer than the auto-close delay plus the closing
    // itself.
    EXPECT_TRUE(waitUntil(
        [&] { return !PreviewManager::shared().previewWindow(movie); }, std::chrono::seconds(12)));
}

} // namespace
