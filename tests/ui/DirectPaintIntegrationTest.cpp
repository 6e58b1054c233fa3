// A widget painted straight into its X window: what it draws is what the server shows, paint
// after paint, also when it paints again before the server has told that it read the last
// picture; grab() still gets the drawing. A widget shown through a surface window of its own:
// the window follows the widget, gives way to a sibling over it and lets clicks through, and no
// other widget becomes a native window. On a server without MIT-SHM (CTest runs these there too)
// both paint through Qt, and the server shows the same.
#include "ui/style/DirectPaint.h"
#include "ui/style/DirectSurface.h"

#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "X11TestWindows.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <xcb/xtest.h>

#include <gtest/gtest.h>

namespace {

using namespace qv;
using namespace qv::ui;

class DirectlyPainted : public QWidget {
public:
    DirectlyPainted() { setAttribute(Qt::WA_OpaquePaintEvent); }
    QColor colour = Qt::red;
    DirectPaint direct { *this };

protected:
    void paintEvent(QPaintEvent*) override
    {
        auto draw = [this](QPainter& painter) {
            painter.fillRect(rect(), colour);
            painter.fillRect(QRect(0, 0, 10, 10), Qt::white); // tells a shifted picture
        };
        if (direct.paint(draw))
            return;
        QPainter painter(this);
        draw(painter);
    }
    QPaintEngine* paintEngine() const override
    {
        return direct.active() ? direct.paintEngine() : QWidget::paintEngine();
    }
};

// Paints one colour, through its surface where it can; counts where each paint went and the
// presses that reach it.
class Surfaced : public QWidget {
public:
    explicit Surfaced(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QColor colour = Qt::red;
    int onSurface = 0;
    int throughQt = 0;
    int presses = 0;
    DirectSurface* surface = new DirectSurface(*this, [this](QPainter& painter) {
        ++(painter.device()->devType() == QInternal::Image ? onSurface : throughQt);
        painter.fillRect(rect(), colour);
    });

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (surface->takePaint())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), colour);
        ++throughQt;
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

QWidget* filled(QColor colour, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    return widget;
}

// The window's pixels as the server has them. Asked on Qt's connection, which also carries the
// widget's pictures, so the server answers after taking every picture sent before.
QImage onServer(QWidget& widget)
{
    return widget.screen()->grabWindow(widget.winId()).toImage();
}

class DirectPaintIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveX11() || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs the X server";
        sharedMemory = test::X11TestWindows().serverHas("MIT-SHM");
    }
    // Whether pictures can go past Qt at all.
    bool sharedMemory = false;
};

} // namespace

TEST_F(
    DirectPaintIntegrationTest, EveryPictureReachesTheWindowAlsoWhenPaintsComeFasterThanTheServer)
{
    DirectlyPainted widget;
    widget.resize(120, 90);
    widget.show();
    ASSERT_TRUE(
        test::waitUntil([&] { return widget.isVisible() && widget.windowHandle()->isExposed(); }));
    ASSERT_EQ(widget.direct.active(), sharedMemory);

    widget.repaint();
    QImage shown = onServer(widget);
    ASSERT_EQ(shown.size(), QSize(120, 90));
    EXPECT_EQ(shown.pixelColor(60, 45), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(15, 5), QColor(Qt::red));

    // Three paints with no event read in between: the third finds both buffers still lent to
    // the server, waits for it, and still shows its own picture.
    const int before = widget.direct.waits();
    for (QColor colour : { QColor(Qt::green), QColor(Qt::blue), QColor(Qt::yellow) }) {
        widget.colour = colour;
        widget.repaint();
    }
    if (sharedMemory) {
        EXPECT_GE(widget.direct.waits(), before + 1);
    }
    shown = onServer(widget);
    EXPECT_EQ(shown.pixelColor(60, 45), QColor(Qt::yellow));
    EXPECT_EQ(shown.pixelColor(119, 89), QColor(Qt::yellow));

    // The server's events tell when it is done with a buffer: then two paints in a row find
    // one free each.
    ASSERT_TRUE(test::waitUntil([&] { return widget.direct.buffersInUse() == 0; }));
    const int settled = widget.direct.waits();
    for (QColor colour : { QColor(Qt::darkRed), QColor(Qt::cyan) }) {
        widget.colour = colour;
        widget.repaint();
    }
    EXPECT_EQ(widget.direct.waits(), settled);
    EXPECT_EQ(onServer(widget).pixelColor(60, 45), QColor(Qt::cyan));

    // A larger window gets larger buffers.
    widget.resize(300, 200);
    ASSERT_TRUE(test::waitUntil([&] { return widget.size() == QSize(300, 200); }));
    widget.colour = Qt::magenta;
    widget.repaint();
    shown = onServer(widget);
    EXPECT_EQ(shown.pixelColor(290, 190), QColor(Qt::magenta));

    // grab() paints into a picture of its own, through Qt.
    const QImage grabbed = widget.grab().toImage();
    EXPECT_EQ(grabbed.pixelColor(150, 100), QColor(Qt::magenta));
    EXPECT_EQ(grabbed.pixelColor(5, 5), QColor(Qt::white));
}

TEST_F(DirectPaintIntegrationTest,
    ASurfaceWindowFollowsItsWidgetGivesWayToACoveringSiblingAndLetsClicksThrough)
{
    QWidget top;
    top.resize(300, 220);
    auto* layout = new QVBoxLayout(&top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* header = filled(Qt::green, &top);
    header->setFixedHeight(40);
    layout->addWidget(header);
    auto* surfaced = new Surfaced(&top);
    layout->addWidget(surfaced);
    QWidget* card = filled(Qt::yellow, &top);
    card->hide();
    top.show();
    ASSERT_TRUE(test::waitUntil([&] { return top.windowHandle()->isExposed(); }));

    auto shownAt = [&](QPoint inSurfaced) {
        return onServer(top).pixelColor(surfaced->mapTo(&top, inSurfaced));
    };
    const QPoint middle(150, 90);
    ASSERT_TRUE(test::waitUntil([&] { return shownAt(middle) == QColor(Qt::red); }));
    EXPECT_EQ(surfaced->surface->window() != 0, sharedMemory);
    EXPECT_EQ(surfaced->onSurface > 0, sharedMemory);
    if (!sharedMemory) {
        EXPECT_GT(surfaced->throughQt, 0);
    }
    for (QWidget* each : top.findChildren<QWidget*>())
        EXPECT_EQ(each->internalWinId(), 0u);

    surfaced->colour = Qt::blue;
    surfaced->surface->repaint();
    EXPECT_TRUE(test::waitUntil([&] { return shownAt(middle) == QColor(Qt::blue); }));

    // The header grows: the surface moves down with its widget, and the header shows above it.
    header->setFixedHeight(80);
    ASSERT_TRUE(test::waitUntil([&] { return surfaced->y() == 80; }));
    EXPECT_TRUE(test::waitUntil([&] {
        const QImage shown = onServer(top);
        return shown.pixelColor(150, 75) == QColor(Qt::green)
            && shown.pixelColor(150, 85) == QColor(Qt::blue);
    }));

    // A sibling over the widget: the surface gives way and Qt paints the widget meanwhile.
    card->setGeometry(100, 100, 100, 60);
    card->show();
    card->raise();
    surfaced->surface->setCovered(true);
    const int qtPaints = surfaced->throughQt;
    surfaced->colour = Qt::cyan;
    surfaced->surface->repaint();
    EXPECT_TRUE(test::waitUntil([&] {
        const QImage shown = onServer(top);
        return shown.pixelColor(150, 130) == QColor(Qt::yellow)
            && shown.pixelColor(20, 200) == QColor(Qt::cyan);
    }));
    EXPECT_GT(surfaced->throughQt, qtPaints);

    card->hide();
    surfaced->surface->setCovered(false);
    const int surfacePaints = surfaced->onSurface;
    surfaced->colour = Qt::magenta;
    surfaced->surface->repaint();
    EXPECT_TRUE(
        test::waitUntil([&] { return onServer(top).pixelColor(150, 130) == QColor(Qt::magenta); }));
    EXPECT_EQ(surfaced->onSurface > surfacePaints, sharedMemory);

    // A click over the surface reaches the widget under it.
    test::X11TestWindows x;
    xcb_connection_t* c = x.connection();
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, uint32_t(top.winId()), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    const QPoint at = surfaced->mapToGlobal(QPoint(150, 50));
    xcb_test_fake_input(
        c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root(), int16_t(at.x()), int16_t(at.y()), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    x.sync();
    EXPECT_TRUE(test::waitUntil([&] { return surfaced->presses == 1; }));

    // grab() gets the drawing through Qt.
    EXPECT_EQ(surfaced->grab().toImage().pixelColor(10, 10), QColor(Qt::magenta));
}
