// "Close Video Trimmer?" under a window manager (ui.TrimmerCloseQuestionIntegrationTest.openbox):
// its whole title shows in the title bar the manager draws. The bar's ink, what differs from the
// bar's own colour in each row, is that of the same title over a box wide enough for any title;
// a shortened title ("Close …mmer?") leaves less. On a bare server no title bar is drawn and the
// test skips.
#include "ui/trimmer/SwitchToggle.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "AlertOnScreen.h"
#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "UseX11BeforeMain.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

using namespace qv;
using qv::test::waitUntil;

// The pixels of a window's title bar, as the server shows it, that differ from the commonest
// colour of their row: the title and the bar's buttons. None while the manager has drawn no bar.
int titleBarInk(const QWidget& top)
{
    const QRect frame = top.frameGeometry(), client = top.geometry();
    if (client.top() - frame.top() < 8)
        return 0;
    const QImage bar
        = top.screen()
              ->grabWindow(0, frame.x(), frame.y(), frame.width(), client.top() - frame.top())
              .toImage()
              .convertToFormat(QImage::Format_RGB32);
    int ink = 0;
    // Inside the frame's outer border.
    for (int y = 1; y < bar.height() - 1; ++y) {
        std::map<QRgb, int> counts;
        for (int x = 1; x < bar.width() - 1; ++x)
            ++counts[bar.pixel(x, y)];
        const QColor ground(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
            return a.second < b.second;
        })->first);
        for (int x = 1; x < bar.width() - 1; ++x) {
            const QColor c(bar.pixel(x, y));
            ink += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                    + std::abs(c.blue() - ground.blue())
                > 90;
        }
    }
    return ink;
}

// The ink once the manager has drawn the focused box's bar: the same in two looks in a row.
// A busy machine's window manager may take seconds to map, focus and draw it.
int settledInk(QMessageBox& box, test::AlertOnScreen& onScreen)
{
    int last = -1, ink = 0;
    waitUntil(
        [&] {
            if (!onScreen.shownOnTop(box))
                return false;
            ink = titleBarInk(box);
            const bool same = ink > 0 && ink == last;
            last = ink;
            return same;
        },
        std::chrono::seconds(30));
    return ink;
}

} // namespace

TEST(TrimmerCloseQuestionIntegrationTest, ShowsItsWholeTitleInTheWindowManagersTitleBar)
{
    if (!test::haveX11() || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs the X server";
    test::TempDir dir;
    ASSERT_TRUE(test::makeMovie(dir / "rec.mov", "testsrc2=size=320x180:rate=30", 2));
    auto view = test::openTrimmer(dir / "rec.mov");
    ASSERT_FALSE(view->model().isLoading());
    // A managed window gets its frame once mapped.
    if (!waitUntil(
            [&] { return view->frameGeometry() != view->geometry(); }, std::chrono::seconds(3)))
        GTEST_SKIP() << "no window manager draws a title bar here";
    test::AlertOnScreen onScreen;

    // A box of the same kind, title and buttons, too wide for its title to be shortened.
    int whole = 0;
    {
        QMessageBox reference(QMessageBox::Question, QStringLiteral("Close Video Trimmer?"),
            QStringLiteral("Close Video Trimmer?"), QMessageBox::NoButton, view.get());
        reference.setInformativeText(QStringLiteral("The export in progress will be cancelled."));
        reference.addButton(QStringLiteral("Close"), QMessageBox::DestructiveRole);
        reference.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        reference.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->setMinimumWidth(600);
        reference.setWindowModality(Qt::WindowModal);
        reference.open();
        whole = settledInk(reference, onScreen);
        reference.done(0);
    }
    ASSERT_GT(whole, 0) << "the reference's title bar was not drawn";

    // The window's own question, asked for a change no export has taken.
    view->findChild<ui::SwitchToggle*>(QStringLiteral("backgroundSwitch"))->click();
    ASSERT_TRUE(view->needsCloseConfirmation());
    view->close();
    QMessageBox* question = view->currentAlert();
    ASSERT_TRUE(question);
    ASSERT_EQ(question->windowTitle(), "Close Video Trimmer?");
    const int ink = settledInk(*question, onScreen);
    EXPECT_NEAR(ink, whole, whole / 50)
        << "the title bar of a box " << question->width() << " px wide";
    onScreen.click(*test::buttonNamed(question, "Cancel"));
    EXPECT_TRUE(waitUntil([&] { return !view->currentAlert(); }));
    view->discardAndClose();
}
