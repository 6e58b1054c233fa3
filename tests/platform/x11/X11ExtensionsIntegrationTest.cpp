// The capture layer on X servers that lack extensions: CTest runs these against the usual Xvfb,
// one without MIT-SHM and one without MIT-SHM, Composite and RandR. Whatever the server
// lacks, the connection stays up and finds what the server offers, each missing extension among
// Composite, XFIXES and RandR is told of once in the process however many connections are made,
// and displays, display, area and window captures and the pointer's hiding still do what the
// server allows.

#include "TestSupport.h"
#include "X11TestWindows.h"
#include "platform/x11/CursorHiding.h"
#include "platform/x11/CursorImage.h"
#include "platform/x11/DisplayIdentity.h"
#include "platform/x11/ScreenGrabber.h"
#include "platform/x11/ShareableContentProvider.h"
#include "platform/x11/X11Connection.h"

#include <QLoggingCategory>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace qv::platform;
using qv::test::X11TestWindows;

namespace {

// Every warning of the X11 layer since the program started: the first connection may come
// before any test runs, and a warning said once in the process is said then.
struct X11Warnings {
    std::mutex mutex;
    std::vector<std::string> lines;
    QtMessageHandler next = nullptr;

    static X11Warnings& shared()
    {
        static X11Warnings warnings;
        return warnings;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        auto& self = shared();
        if (type == QtWarningMsg && context.category
            && std::string(context.category) == "qv.platform.x11") {
            std::lock_guard lock(self.mutex);
            self.lines.push_back(message.toStdString());
        }
        if (self.next)
            self.next(type, context, message);
    }
    size_t count(const std::string& text)
    {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
};

[[maybe_unused]] const bool kWarningsHeard = [] {
    X11Warnings::shared().next = qInstallMessageHandler(&X11Warnings::handle);
    return true;
}();

uint32_t rgbAt(const PixelBuffer& frame, int x, int y)
{
    const uint8_t* p = frame.row(y) + x * 4;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

class X11Extensions : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qv::test::haveX11())
            GTEST_SKIP() << "no X server (DISPLAY unset)";
        windows = std::make_unique<X11TestWindows>();
    }
    std::unique_ptr<X11TestWindows> windows;
};

} // namespace

TEST_F(X11Extensions, TheConnectionFindsWhatTheServerOffersAndSaysOnceWhatIsMissing)
{
    struct Extension {
        const char* name; // as the server names it
        bool (X11Connection::*found)() const;
        const char* warning; // what the warning of its absence says; none for MIT-SHM
    };
    const Extension extensions[] = {
        { "MIT-SHM", &X11Connection::hasShm, nullptr },
        { "Composite", &X11Connection::hasComposite, "no Composite extension" },
        { "XFIXES", &X11Connection::hasXFixes, "no XFIXES extension" },
        { "RANDR", &X11Connection::hasRandr, "no RandR extension" },
    };
    // Several connections, and the loads and captures that open their own.
    X11Connection first;
    X11Connection second;
    const auto content = ShareableContentProvider::load();
    ASSERT_FALSE(content.displays.empty());
    StreamConfiguration config;
    config.showsCursor = false;
    ASSERT_TRUE(ScreenGrabber(ContentFilter::displayExcluding(content.displays.front(), {}, {}))
                    .grab(config));
    EXPECT_FALSE(first.hasError()) << "the connection outlived the questions";
    EXPECT_FALSE(second.hasError());
    // The server is the one CTest named (scripts/test starts them).
    const char* named = std::getenv("QV_TEST_X_SERVER");
    const std::string server = named ? named : "";
    for (const Extension& e : extensions) {
        SCOPED_TRACE(e.name);
        const bool offered = windows->serverHas(e.name);
        const bool lacked = (server == "noshm" && e.name == std::string("MIT-SHM"))
            || (server == "bare" && e.name != std::string("XFIXES"));
        EXPECT_EQ(offered, !lacked) << "on the server named \"" << server << "\"";
        EXPECT_EQ((first.*e.found)(), offered);
        EXPECT_EQ((second.*e.found)(), offered);
        if (e.warning) {
            EXPECT_EQ(X11Warnings::shared().count(e.warning), offered ? 0u : 1u);
        }
    }
    // Still a working connection: a request of the core protocol is answered.
    EXPECT_NE(first.atom("WM_NAME"), 0u);
}

TEST_F(X11Extensions, DisplaysCapturesAndThePointerWorkWithWhatTheServerHas)
{
    constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
    const auto red = windows->create(1000, 100, 120, 90, kRed, { .title = "Red", .pid = 0 });
    windows->create(1150, 100, 80, 60, kGreen, { .title = "Green", .pid = 0 });
    windows->sync();

    // One display of the whole screen, found again by its identity (the permission check asks
    // that there is one).
    const auto content = ShareableContentProvider::load();
    ASSERT_EQ(content.displays.size(), 1u);
    const ShareableDisplay& display = content.displays.front();
    EXPECT_EQ(display.frame, Rect(0, 0, 1920, 1080));
    EXPECT_TRUE(display.isPrimary);
    const auto attached = DisplayIdentity::attachedDisplays();
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_TRUE(DisplayIdentity::isMainScreen(display));

    StreamConfiguration config;
    config.showsCursor = false;
    // The display, and an area of it.
    auto frame = ScreenGrabber(ContentFilter::displayExcluding(display, {}, {})).grab(config);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixels->width(), 1920);
    EXPECT_EQ(rgbAt(*frame->pixels, 1010, 110), kRed);
    EXPECT_EQ(rgbAt(*frame->pixels, 1160, 110), kGreen);
    auto area = config;
    area.sourceRect = Rect(990, 90, 260, 120);
    frame = ScreenGrabber(ContentFilter::displayExcluding(display, {}, {})).grab(area);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixels->width(), 260);
    EXPECT_EQ(rgbAt(*frame->pixels, 20, 20), kRed);
    EXPECT_EQ(rgbAt(*frame->pixels, 170, 20), kGreen);

    // One window, and chosen windows on a background colour.
    const auto* window = [&]() -> const ShareableWindow* {
        for (const auto& w : content.windows)
            if (w.windowID == red)
                return &w;
        return nullptr;
    }();
    ASSERT_TRUE(window);
    frame = ScreenGrabber(ContentFilter::desktopIndependentWindow(*window)).grab(config);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixels->width(), 120);
    EXPECT_EQ(rgbAt(*frame->pixels, 5, 5), kRed);
    EXPECT_EQ(rgbAt(*frame->pixels, 115, 85), kRed);
    auto onBlue = config;
    onBlue.backgroundColor = StreamConfiguration::Color { 0, 0, 1, 1 };
    frame = ScreenGrabber(ContentFilter::displayIncluding(display, std::vector { *window }))
                .grab(onBlue);
    ASSERT_TRUE(frame);
    EXPECT_EQ(rgbAt(*frame->pixels, 1010, 110), kRed);
    EXPECT_EQ(rgbAt(*frame->pixels, 1160, 110), kBlue) << "a window not chosen";

    // The pointer: its picture and its hiding need XFIXES.
    const bool xfixes = windows->serverHas("XFIXES");
    X11Connection connection;
    EXPECT_EQ(CursorImage::fetch(connection).has_value(), xfixes);
    const auto hidden = CursorHiding::hide();
    EXPECT_EQ(hidden != nullptr, xfixes);
    EXPECT_EQ(CursorHiding::isHidden(), xfixes);
}
