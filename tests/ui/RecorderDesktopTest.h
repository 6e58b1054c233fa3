#pragma once
// The fixture of the recorder's window tests on the X server, with or without a window manager:
// a test skips without the server, keeps its settings in a home folder of its own with no area
// stored, hands the pickers fakes of what they call, and meets the desktop through an X client
// of its own (X11Desktop) and XTest input.

#include "PickerFakes.h"
#include "TestSupport.h"
#include "X11Desktop.h"
#include "XTestInput.h"
#include "platform/desktop/SettingsStore.h"
#include "services/AreaSelectionStorage.h"

#include <QGuiApplication>
#include <QRect>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace qv::test {

// A rectangle as the window tests print it: "x,y w x h".
inline std::string rectText(const QRect& r)
{
    std::ostringstream out;
    out << r.x() << "," << r.y() << " " << r.width() << " x " << r.height();
    return out.str();
}

class RecorderDesktopTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveX11() || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X server";
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        platform::SettingsStore::resetShared(home / "settings");
        AreaSelectionStorage::shared().setSelectedArea(std::nullopt);
        desktop = std::make_unique<X11Desktop>();
        input = std::make_unique<XTestInput>(desktop->connection(), desktop->root());
    }
    void TearDown() override
    {
        if (desktop)
            platform::SettingsStore::resetShared();
    }

    TempDir home;
    PickerFakes fakes;
    std::unique_ptr<X11Desktop> desktop;
    std::unique_ptr<XTestInput> input;
};

} // namespace qv::test
