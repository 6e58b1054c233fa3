// The zoom segment inspector's layout (offscreen): at the 600 points the trimmer window gives it
// at most, with its second row open, its controls neither overlap nor cut their texts, for a
// short movie and for a long one, whose times are the longest values it shows.
#include "ui/timeline/ZoomSegmentEditor.h"

#include "WindowLayoutCheck.h"

#include <QCoreApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace qv;
using namespace qv::ui;

TEST(ZoomSegmentEditorLayout, TheSecondRowFitsTheCardWithItsLongestValues)
{
    for (double duration : { 3.0, 36000.0 }) {
        SCOPED_TRACE(duration);
        ZoomSegmentEditor editor(ZoomSegment(duration - 2, duration - 0.5), duration, {});
        editor.resize(600, 80);
        editor.show();
        auto* disclosure
            = editor.findChild<QToolButton*>(QStringLiteral("zoomSegmentEditorDisclosure"));
        ASSERT_TRUE(disclosure);
        QTest::mouseClick(disclosure, Qt::LeftButton);
        ASSERT_TRUE(editor.showsAdvanced());
        EXPECT_LE(editor.minimumSizeHint().width(), 600);
        editor.resize(600, editor.sizeHint().height());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(test::WindowLayoutCheck(editor).report(), "");
    }
}

} // namespace
