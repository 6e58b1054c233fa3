// An Area recording on a scaled desktop (Xft.dpi), made as a user makes it, at scale 1, 1.5 and
// 2, on a bare server and under openbox: the overlay covers exactly the display and the control
// panel lies on screen; an area dragged with the pointer is outlined where it was dragged; the
// Resize sheet shows its size in pixels, says so, and applies a typed width; every frame of the
// recording shows exactly the screen's pixels of the area outlined (a picture of grey squares no
// offset or scale can match), at the size the sheet's Output line gave; and a click inside the
// area is in the click data. The scale is read once, as the application object is made, so each
// case runs this program again on an X server of its own.
#include "metadata/MetadataRecorder.h"
#include "platform/desktop/SettingsStore.h"
#include "recording/RecordingCoordinator.h"
#include "services/AreaSelectionStorage.h"
#include "ui/pickers/AreaSelectorView.h"
#include "ui/pickers/ResizePanelView.h"
#include "ui/shell/QuorvantelisApp.h"

#include "AppTestSettings.h"
#include "AppTestWindows.h"
#include "MovieProbe.h"
#include "OpenboxXServer.h"
#include "PrivateXServer.h"
#include "TestSupport.h"
#include "X11Desktop.h"
#include "XTestInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QtMath>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

namespace {

using namespace qv;
using test::waitUntil;

constexpr QSize kScreen(1920, 1080); // PrivateXServer's
constexpr uint8_t kReturn = 36;

// One case: the scale, the server, the drag that draws the area (from a point outside the first
// selection, which a press inside would move) and the width then typed in the Resize sheet.
struct Case {
    const char* name;
    int dpi;
    double scale;
    bool openbox;
    QPoint press, release;
    int typedWidth;
};

const Case kCases[] = {
    { "scale 1, bare", 96, 1.0, false, { 301, 151 }, { 901, 551 }, 500 },
    { "scale 1.5, bare", 144, 1.5, false, { 401, 203 }, { 851, 503 }, 640 },
    { "scale 1.5, openbox", 144, 1.5, true, { 1501, 301 }, { 901, 701 }, 700 },
    { "scale 2, bare", 192, 2.0, false, { 301, 151 }, { 1301, 751 }, 900 },
    { "scale 2, openbox", 192, 2.0, true, { 1601, 201 }, { 801, 801 }, 700 },
};

constexpr const char* kCaseVariable = "QV_SCALED_AREA_CASE";

// The desktop picture: grey squares of 4 pixels in four shades, picked by a hash of the square's
// place, so a frame one pixel off, or scaled, matches the screen nowhere. No shade is white,
// which only the selection's outline draws.
uint8_t shadeAt(int x, int y)
{
    uint32_t h
        = static_cast<uint32_t>(x / 4) * 73856093u ^ static_cast<uint32_t>(y / 4) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    static constexpr uint8_t kShades[] = { 0x20, 0x60, 0xa0, 0xe0 };
    return kShades[h & 3];
}

// Sets that picture as the root's background and as the desktop picture (_XROOTPMAP_ID), which
// the capture paints beneath the recording panel it leaves out. It lives while `desktop` does.
void paintDesktop(test::X11Desktop& desktop)
{
    xcb_connection_t* c = desktop.connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, desktop.root(),
        static_cast<uint16_t>(kScreen.width()), static_cast<uint16_t>(kScreen.height()));
    const uint32_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    constexpr int kRows = 16;
    std::vector<uint32_t> strip(static_cast<size_t>(kScreen.width() * kRows));
    for (int top = 0; top < kScreen.height(); top += kRows) {
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kScreen.width(); ++x) {
                const uint32_t v = shadeAt(x, top + y);
                strip[static_cast<size_t>(y * kScreen.width() + x)] = v << 16 | v << 8 | v;
            }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
            static_cast<uint16_t>(kScreen.width()), kRows, 0, static_cast<int16_t>(top), 0,
            screen->root_depth, static_cast<uint32_t>(strip.size() * 4),
            reinterpret_cast<const uint8_t*>(strip.data()));
    }
    xcb_change_window_attributes(c, desktop.root(), XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, desktop.root(), 0, 0, 0, 0);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, desktop.root(), desktop.atom("_XROOTPMAP_ID"),
        XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_free_gc(c, gc);
    desktop.sync();
}

// Where a widget's point is drawn on the server's screen, in pixels: its window's place as the
// server has it, and the point's place in the window times the window's scale.
QPoint drawnAt(test::X11Desktop& desktop, const QWidget& widget, QPointF local)
{
    const QWidget& window = *widget.window();
    const QRect place = desktop.placeOf(static_cast<uint32_t>(window.winId()));
    const QPointF inWindow = widget.mapTo(&window, local) * window.devicePixelRatioF();
    return place.topLeft() + QPoint(qFloor(inWindow.x()), qFloor(inWindow.y()));
}

QPoint drawnCentre(test::X11Desktop& desktop, const QWidget& widget)
{
    return drawnAt(desktop, widget, QRectF(widget.rect()).center());
}

template <class Window> Window* shown()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(top); window && window->isVisible())
            return window;
    return nullptr;
}

QWidget* shownTitled(const char* title)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QLatin1String(title))
            return top;
    return nullptr;
}

// The selection's outline as the server shows it: along each edge, the middle of the band its
// white dashes cover (the pen straddles the edge), away from the control points. A right or
// bottom edge is the first pixel beyond the area, as QRect::right() + 1.
QRect outlineOnScreen(test::X11Desktop& desktop, const QRect& near)
{
    const QImage screen = desktop.screenshot(QRect(QPoint(0, 0), kScreen));
    const auto white = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= screen.width() || y >= screen.height())
            return false;
        const QRgb p = screen.pixel(x, y);
        return qRed(p) >= 250 && qGreen(p) >= 250 && qBlue(p) >= 250;
    };
    // The band across `edge` over a stretch along it, from a third to just short of a half of
    // the side (no control point lies there).
    const auto band = [&](int edge, int from, int to, bool vertical) {
        int first = INT_MAX, last = INT_MIN;
        for (int along = from; along < to; ++along)
            for (int across = edge - 16; across <= edge + 16; ++across)
                if (vertical ? white(across, along) : white(along, across)) {
                    first = std::min(first, across);
                    last = std::max(last, across);
                }
        return first == INT_MAX ? -1 : (first + last + 1) / 2;
    };
    const int rows = near.top() + near.height() / 3, rowsEnd = near.top() + near.height() * 4 / 9;
    const int cols = near.left() + near.width() / 3, colsEnd = near.left() + near.width() * 4 / 9;
    const int left = band(near.left(), rows, rowsEnd, true);
    const int right = band(near.right() + 1, rows, rowsEnd, true);
    const int top = band(near.top(), cols, colsEnd, false);
    const int bottom = band(near.bottom() + 1, cols, colsEnd, false);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The stored area (the display's pixels from its bottom-left corner) as a rectangle on screen.
QRect storedOnScreen()
{
    const auto& area = AreaSelectionStorage::shared().selectedArea();
    if (!area)
        return {};
    return QRect(static_cast<int>(area->x),
        kScreen.height() - static_cast<int>(area->y) - static_cast<int>(area->height),
        static_cast<int>(area->width), static_cast<int>(area->height));
}

std::string text(const QRect& r)
{
    std::ostringstream out;
    out << "(" << r.x() << "," << r.y() << ") " << r.width() << " × " << r.height() << " px";
    return out.str();
}

// Mean difference of a decoded grey frame from the screen's picture at `origin`, every third
// pixel of every third row (3 and the squares' 4 share no step, so a shift by one always shows).
double difference(const uint8_t* frame, QSize size, QPoint origin)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < size.height(); y += 3)
        for (int x = 0; x < size.width(); x += 3) {
            const int sx = origin.x() + x, sy = origin.y() + y;
            const int screen = sx >= 0 && sy >= 0 && sx < kScreen.width() && sy < kScreen.height()
                ? shadeAt(sx, sy)
                : 0;
            sum += std::abs(int(frame[y * size.width() + x]) - screen);
            ++count;
        }
    return count ? sum / count : 255;
}

// Where on the screen a frame was taken: the place whose picture 64 points of the frame match
// best (a point matches within 40 shades), made exact by the least difference around it.
QPoint locate(const uint8_t* frame, QSize size)
{
    std::vector<QPoint> samples;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            samples.emplace_back((2 * i + 1) * size.width() / 16, (2 * j + 1) * size.height() / 16);
    QPoint best(-1, -1);
    size_t bestMisses = samples.size() / 4; // a quarter missed is no match
    for (int oy = 0; oy + size.height() <= kScreen.height(); ++oy)
        for (int ox = 0; ox + size.width() <= kScreen.width(); ++ox) {
            size_t misses = 0;
            for (const QPoint& s : samples) {
                misses += std::abs(int(frame[s.y() * size.width() + s.x()])
                              - shadeAt(ox + s.x(), oy + s.y()))
                    > 40;
                if (misses >= bestMisses)
                    break;
            }
            if (misses < bestMisses) {
                bestMisses = misses;
                best = QPoint(ox, oy);
            }
        }
    if (best.x() < 0)
        return best;
    QPoint exact = best;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (difference(frame, size, best + QPoint(dx, dy)) < difference(frame, size, exact))
                exact = best + QPoint(dx, dy);
    return exact;
}

// The mouse events a widget has taken: a drag goes on only once the overlay has taken each
// step, so the pointer still lies where the step put it (the toolkit reads the server's events
// on a thread of its own).
class MouseEventCount : public QObject {
public:
    explicit MouseEventCount(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto type = event->type();
        count += type == QEvent::MouseButtonPress || type == QEvent::MouseMove
            || type == QEvent::MouseButtonRelease;
        return false;
    }
};

} // namespace

// The table: each case on an X server of its own at its scale, the recording made by this
// program run again there.
TEST(ScaledAreaRecordingIntegrationTest, RecordsTheAreaDrawnOnScreenAtEveryScale)
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.name);
        std::optional<test::PrivateXServer> bare;
        std::optional<test::OpenboxXServer> managed;
        const std::string display = c.openbox ? managed.emplace().name() : bare.emplace().name();
        if (display.empty())
            GTEST_SKIP() << "no X server of the test's own started"
                         << (c.openbox ? " (openbox)" : "");
        test::TempDir dir;
        std::ofstream(dir / "resources") << "Xft.dpi: " << c.dpi << "\n";
        ASSERT_EQ(test::runProgram(
                      { "xrdb", "-display", display, "-merge", (dir / "resources").string() })
                      .exitCode,
            0);
        const auto run = test::runProgram({ "env", "-u", "QV_TEST_X_SERVER", "DISPLAY=" + display,
            "QT_QPA_PLATFORM=xcb", std::string(kCaseVariable) + "=" + std::to_string(i), program,
            "--gtest_filter=ScaledAreaRecordingIntegrationTest.OneCaseOnItsOwnServer" });
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
        for (std::istringstream lines(run.output); !lines.eof();) {
            std::string line;
            std::getline(lines, line);
            if (line.rfind("📐 ", 0) == 0)
                std::cout << line << "\n";
        }
    }
}

// One case of the table, run by it with the case's number on the case's server.
TEST(ScaledAreaRecordingIntegrationTest, OneCaseOnItsOwnServer)
{
    const char* number = std::getenv(kCaseVariable);
    if (!number)
        GTEST_SKIP() << "run by the table, on a server of its own";
    const Case& c = kCases[std::atoi(number)];
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), c.scale);

    test::TempDir dir;
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    platform::SettingsStore::resetShared(dir / "settings");
    const auto out = dir / "out";
    test::useAppTestRecordingSettings(out);
    test::X11Desktop desktop;
    test::XTestInput input(desktop.connection(), desktop.root());
    paintDesktop(desktop);

    ui::QuorvantelisApp app;
    ASSERT_TRUE(app.launch({}));
    auto& coordinator = app.recordingCoordinator();
    ASSERT_TRUE(app.mainWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));

    // Area on the bar, pressed where it is drawn, opens the selection over the whole display.
    auto* areaMode
        = app.mainWindow()->findChild<QAbstractButton*>(QStringLiteral("areaModeButton"));
    ASSERT_TRUE(areaMode);
    input.click(drawnCentre(desktop, *areaMode));
    ui::AreaSelectorView* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = shown<ui::AreaSelectorView>()) != nullptr; }));
    QWidget* overlay = shownTitled("Area Selector");
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay));
    const QRect screen(QPoint(0, 0), kScreen);
    EXPECT_TRUE(waitUntil([&] {
        return desktop.placeOf(static_cast<uint32_t>(overlay->winId())) == screen;
    })) << "the overlay lies at "
        << text(desktop.placeOf(static_cast<uint32_t>(overlay->winId())));
    const QRect bar(drawnAt(desktop, *panel, panel->barRect().topLeft()),
        drawnAt(desktop, *panel, QPointF(panel->barRect().bottomRight()) + QPointF(1, 1))
            - QPoint(1, 1));
    EXPECT_TRUE(screen.contains(bar)) << "the control panel lies at " << text(bar);
    EXPECT_EQ(storedOnScreen().size(), QSize(qRound(600 * c.scale), qRound(450 * c.scale)))
        << "the first selection is 600 by 450 points";

    // The area dragged with the pointer is stored and outlined where it was dragged.
    const QRect drawn(std::min(c.press.x(), c.release.x()), std::min(c.press.y(), c.release.y()),
        std::abs(c.release.x() - c.press.x()), std::abs(c.release.y() - c.press.y()));
    auto* view = overlay->findChild<QWidget*>(QStringLiteral("areaOverlay"));
    ASSERT_TRUE(view);
    MouseEventCount taken(*view);
    int sent = 0;
    const auto step = [&](const std::function<void()>& send) {
        send();
        ++sent;
        ASSERT_TRUE(waitUntil([&] { return taken.count >= sent; }));
    };
    ASSERT_NO_FATAL_FAILURE(step([&] { input.press(c.press); }));
    ASSERT_NO_FATAL_FAILURE(step([&] { input.moveTo((c.press + c.release) / 2); }));
    ASSERT_NO_FATAL_FAILURE(step([&] { input.moveTo(c.release); }));
    ASSERT_NO_FATAL_FAILURE(step([&] { input.release(); }));
    EXPECT_EQ(text(storedOnScreen()), text(drawn));
    EXPECT_TRUE(waitUntil([&] { return outlineOnScreen(desktop, drawn) == drawn; }))
        << "outlined at " << text(outlineOnScreen(desktop, drawn));

    // The Resize sheet shows the area's pixels and says so; a width typed there applies on
    // screen from the same corner.
    input.click(
        drawnCentre(desktop, *panel->findChild<QAbstractButton*>(QStringLiteral("resizeButton"))));
    ASSERT_TRUE(waitUntil([&] { return panel->resizeSheet() != nullptr; }));
    QPointer<ui::ResizePanelView> sheet = panel->resizeSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto* width = sheet->findChild<QLineEdit*>(QStringLiteral("widthField"));
    auto* height = sheet->findChild<QLineEdit*>(QStringLiteral("heightField"));
    EXPECT_EQ(width->text().toInt(), drawn.width());
    EXPECT_EQ(height->text().toInt(), drawn.height());
    int units = 0;
    for (auto* label : sheet->findChildren<QLabel*>())
        units += label->text() == QStringLiteral("px");
    EXPECT_EQ(units, 2) << "the size and the Output line say their unit";
    ASSERT_TRUE(waitUntil([&] {
        return desktop.focus() == static_cast<uint32_t>(sheet->winId()) && width->hasFocus();
    }));
    for (QChar digit : QString::number(c.typedWidth))
        input.key(static_cast<uint8_t>(digit == u'0' ? 19 : 9 + digit.digitValue()));
    input.key(kReturn);
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    const QRect area(drawn.topLeft(), QSize(c.typedWidth, drawn.height()));
    EXPECT_EQ(text(storedOnScreen()), text(area));
    EXPECT_TRUE(waitUntil([&] { return outlineOnScreen(desktop, area) == area; }))
        << "outlined at " << text(outlineOnScreen(desktop, area));
    input.click(
        drawnCentre(desktop, *panel->findChild<QAbstractButton*>(QStringLiteral("resizeButton"))));
    ASSERT_TRUE(waitUntil([&] { return panel->resizeSheet() != nullptr; }));
    sheet = panel->resizeSheet();
    const QString output
        = sheet->findChild<QLabel*>(QStringLiteral("outputLabel"))->text().remove(u' ');
    sheet->accept();
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));

    // Record, pressed where it is drawn; a click inside the area while it records.
    const auto before = test::moviesIn(out);
    auto* record = panel->findChild<QAbstractButton*>(QStringLiteral("recordButton"));
    ASSERT_TRUE(record);
    const QPoint recordAt = drawnCentre(desktop, *record);
    EXPECT_TRUE(screen.contains(recordAt))
        << "Record is drawn at " << recordAt.x() << "," << recordAt.y();
    input.click(recordAt);
    ASSERT_TRUE(waitUntil(
        [&] { return coordinator.recordingState().isRecording(); }, std::chrono::seconds(30)));
    const auto written = [&] { return coordinator.frameStatistics().written; };
    ASSERT_TRUE(waitUntil([&] { return written() >= 15; }, std::chrono::seconds(30)));
    const QPoint clicked = area.topLeft() + QPoint(area.width() / 3, area.height() / 4);
    input.click(clicked);
    EXPECT_TRUE(waitUntil([&] {
        return !coordinator.metadataRecorder()->getCurrentMetadata().cursorClicks.empty();
    })) << "the click inside the area is in the click data";
    const auto clickedAt = written();
    ASSERT_TRUE(waitUntil([&] { return written() >= clickedAt + 15; }, std::chrono::seconds(30)));
    test::runTask(coordinator.stopRecording(), std::chrono::seconds(60));
    ASSERT_TRUE(
        waitUntil([&] { return coordinator.recordingState().kind() == RecordingState::Kind::idle; },
            std::chrono::seconds(60)));
    std::filesystem::path movie;
    for (const auto& each : test::moviesIn(out))
        if (std::find(before.begin(), before.end(), each) == before.end())
            movie = each;
    ASSERT_FALSE(movie.empty());

    // The movie: the sheet's Output size, every frame the screen's pixels of the area.
    const auto video = test::streamOf(test::probeMovie(movie), "video");
    ASSERT_FALSE(video.is_null());
    const QSize size(video["width"].get<int>(), video["height"].get<int>());
    EXPECT_EQ(size, area.size());
    EXPECT_EQ(
        output.toStdString(), std::to_string(size.width()) + "×" + std::to_string(size.height()))
        << "the sheet's Output line";
    const auto decoded = test::runProgram({ "ffmpeg", "-v", "error", "-i", movie.string(), "-map",
        "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-" });
    const size_t frameBytes = static_cast<size_t>(size.width() * size.height());
    ASSERT_GT(frameBytes, 0u);
    const size_t frames = decoded.output.size() / frameBytes;
    ASSERT_GE(frames, 30u);
    const auto* pictures = reinterpret_cast<const uint8_t*>(decoded.output.data());
    const QPoint recordedAt = locate(pictures, size);
    std::cout << "📐 " << c.name << ": drawn " << text(drawn) << ", typed width " << c.typedWidth
              << ", area " << text(area) << ", recorded " << text(QRect(recordedAt, size))
              << ", Output " << output.toStdString() << " px\n";
    int misplaced = 0;
    std::string first;
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t* frame = pictures + f * frameBytes;
        const double there = difference(frame, size, area.topLeft());
        bool best = there < 12;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    best = best
                        && difference(frame, size, area.topLeft() + QPoint(dx, dy)) > there + 4;
        if (!best && misplaced++ == 0)
            first = "frame " + std::to_string(f) + " differs by " + std::to_string(there);
    }
    EXPECT_EQ(misplaced, 0) << "of " << frames << " frames; the first: " << first;

    // The click, where it was made in the area (from its top-left corner, in its sides).
    const auto metadata = MetadataRecorder::loadMetadata(
        movie.parent_path() / (movie.stem().string() + ".metadata.json"));
    ASSERT_FALSE(metadata.cursorClicks.empty()) << "no click in the click data";
    const auto position = metadata.cursorClicks.front().position;
    EXPECT_NEAR(position.x * area.width(), clicked.x() - area.x(), 1.5);
    EXPECT_NEAR(position.y * area.height(), clicked.y() - area.y(), 1.5);
}
