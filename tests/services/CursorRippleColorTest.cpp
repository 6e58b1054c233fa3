#include "services/CursorRippleColor.h"

#include "TestSupport.h"
#include "platform/desktop/SettingsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using qv::CodableColor;
using qv::CursorRippleColor;

// One reading for recordings and the settings window: with nothing stored the ripple is black
// at half opacity; a component that is no finite number reads 0, one beyond 0 to 1 the nearer
// end, as the file holds it or as written.
TEST(CursorRippleColor, ReadsEachComponentWithinZeroToOneAndZeroWhenUnusable)
{
    qv::test::TempDir dir;
    {
        std::ofstream ini(dir / "quorvantelis.conf");
        ini << "[General]\ncursorRippleColorRed=abc\ncursorRippleColorGreen=inf\n"
               "cursorRippleColorBlue=1.5\n";
    }
    qv::platform::SettingsStore empty(dir / "none" / "quorvantelis.conf");
    EXPECT_EQ(CursorRippleColor::stored(empty), CodableColor(0, 0, 0, 0.5));

    qv::platform::SettingsStore store(dir / "quorvantelis.conf");
    EXPECT_EQ(CursorRippleColor::stored(store), CodableColor(0, 0, 1, 0.5));
    store.setValue("cursorRippleColorRed", 0.25);
    store.setValue("cursorRippleColorGreen", -2.0);
    store.setValue("cursorRippleColorBlue", std::nan(""));
    EXPECT_EQ(CursorRippleColor::stored(store), CodableColor(0.25, 0, 0, 0.5));
}
