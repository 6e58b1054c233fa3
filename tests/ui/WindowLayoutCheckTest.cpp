// The layout test of windows (offscreen): a sound layout passes, with a scroll area's content
// taller than its viewport (and its bar shown) and a pair of widgets allowed to overlap; each
// kind of fault is named, with the widget it concerns; hidden widgets and windows of their own
// are left out.
#include "WindowLayoutCheck.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>

namespace {

using qv::test::WindowLayoutCheck;

// The parent owns the new widget, so the callers hold plain pointers and the window's destructor
// deletes them. The object name matters: allowOverlap finds its pair by it, and the report writes
// it after the class, as in QLabel#title.
template <class T> T* named(QWidget* parent, const char* name)
{
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

TEST(WindowLayoutCheckTest, ASoundLayoutPasses)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* title = named<QLabel>(&window, "title");
    title->setText(QStringLiteral("A title that fits"));
    column->addWidget(title);
    auto* button = named<QPushButton>(&window, "okButton");
    button->setText(QStringLiteral("OK"));
    column->addWidget(button);
    auto* edit = named<QLineEdit>(&window, "nameField");
    edit->setText(QStringLiteral("short"));
    column->addWidget(edit);
    auto* scroll = named<QScrollArea>(&window, "scroll");
    // The area may now stretch its content to the viewport but not squeeze it below its minimum,
    // so the thirty rows stay taller than a 240 px window can show.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    for (int i = 0; i < 30; ++i)
        rows->addWidget(new QLabel(QStringLiteral("Row %1").arg(i)));
    scroll->setWidget(content);
    column->addWidget(scroll);
    // A badge over the button (not in the layout), allowed by name.
    auto* badge = named<QLabel>(&window, "badge");
    badge->setText(QStringLiteral("1"));
    // Hidden or a window of its own: not looked at, however it lies.
    auto* hidden = named<QLabel>(&window, "hidden");
    hidden->setText(QStringLiteral("far too long for its width"));
    hidden->setGeometry(-50, -50, 10, 10);
    // An explicit hide outlasts window.show(), which otherwise shows the children along with their
    // parent.
    hidden->hide();
    auto* popup = named<QLabel>(&window, "popup");
    // The flag makes the label a window although it keeps its parent, so its coordinates no longer
    // refer to the parent's area.
    popup->setWindowFlags(Qt::Popup);
    popup->setText(QStringLiteral("far too long for its width"));
    popup->setGeometry(-50, -50, 10, 10);
    window.resize(300, 240);
    window.show();
    // This has to follow show(): before that the layout has not given the button its place. The
    // badge begins 10 px left of the button's last pixel column and is 12 wide, so 11 columns
    // cover the button and one sticks out.
    badge->setGeometry(QRect(button->geometry().topRight() - QPoint(10, 0), QSize(12, 16)));
    badge->show();

    ASSERT_GT(content->height(), scroll->viewport()->height()) << "the content must scroll";
    EXPECT_EQ(WindowLayoutCheck(window).allowOverlap("okButton", "badge").report(), "");
    // The same window without the allowance must fail, or the pass above would say nothing about
    // allowOverlap.
    EXPECT_NE(WindowLayoutCheck(window).report(), "") << "the badge overlaps the button";
}

// One faulty window and the line it must yield. The description also becomes the test's name, so
// two descriptions must still differ once their punctuation and spaces are replaced.
struct Fault {
    const char* what;
    std::function<void(QWidget&)> build; // on a 300 × 200 window without a layout
    const char* expected; // the start of the one line reported
};

// GoogleTest finds this by argument lookup and prints the description of a failing case instead of
// the struct's raw bytes.
void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.what;
}

class WindowLayoutCheckFaults : public testing::TestWithParam<Fault> { };

// The fault is built before the window is shown, so its widgets become visible with it and are
// looked at. A builder must cause one fault and no side effect: a second line fails the case, as
// does an empty report, which also protects the access to problems[0].
TEST_P(WindowLayoutCheckFaults, AreReportedWithTheWidget)
{
    QWidget window;
    window.resize(300, 200);
    GetParam().build(window);
    window.show();
    const QStringList problems = WindowLayoutCheck(window).problems();
    ASSERT_EQ(problems.size(), 1) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(problems[0].startsWith(QString::fromUtf8(GetParam().expected)))
        << problems[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Each, WindowLayoutCheckFaults,
    testing::Values(
        Fault { "overlap",
            [](QWidget& w) {
                // Left covers x 0 to 99 and y 0 to 49, right begins at 90,40: ten columns and ten
                // rows are shared.
                named<QWidget>(&w, "left")->setGeometry(0, 0, 100, 50);
                named<QWidget>(&w, "right")->setGeometry(90, 40, 100, 50);
            },
            "overlap: QWidget#left [0,0 100x50] and QWidget#right [90,40 100x50] share 10x10 px" },
        Fault { "outside the window",
            [](QWidget& w) { named<QWidget>(&w, "panel")->setGeometry(250, 10, 100, 50); },
            "outside: QWidget#panel [250,10 100x50] reaches outside QWidget [0,0 300x200]" },
        Fault { "outside its parent, deeper down",
            [](QWidget& w) {
                auto* box = named<QWidget>(&w, "box");
                // The nameless child ends at y 90 + 20 = 110 in a box 100 high. The report gives
                // window coordinates, 10 + 50 and 10 + 90, hence [60,100], and names the child
                // through its parent.
                box->setGeometry(10, 10, 100, 100);
                (new QWidget(box))->setGeometry(50, 90, 20, 20);
            },
            "outside: QWidget in #box [60,100 20x20] reaches outside QWidget#box" },
        Fault { "a label's text cut sideways",
            [](QWidget& w) {
                auto* label = named<QLabel>(&w, "label");
                label->setText(QStringLiteral("Smooth"));
                label->setMinimumWidth(1);
                // One pixel less than the text's advance is the smallest cut. Measuring with the
                // label's own font keeps the case valid whatever font is installed.
                label->setGeometry(0, 0, label->fontMetrics().horizontalAdvance("Smooth") - 1, 30);
            },
            "cut text: QLabel#label 'Smooth'" },
        Fault { "a label's text cut off below",
            [](QWidget& w) {
                auto* label = named<QLabel>(&w, "label");
                label->setText(QStringLiteral("Pad"));
                label->setMinimumHeight(4);
                label->setGeometry(0, 0, 80, label->fontMetrics().height() - 2);
            },
            "cut text: QLabel#label 'Pad'" },
        Fault { "a button's text cut",
            [](QWidget& w) {
                auto* button = named<QPushButton>(&w, "exportButton");
                button->setText(QStringLiteral("Export Video"));
                // The width is fixed but the height below comes from the size hint, so the text is
                // cut sideways and not in height as well.
                button->setFixedWidth(40);
                button->resize(40, button->sizeHint().height());
            },
            "cut text: QPushButton#exportButton 'Export Video'" },
        Fault { "a line edit's text cut",
            [](QWidget& w) {
                auto* edit = named<QLineEdit>(&w, "path");
                edit->setText(QStringLiteral("/a/rather/long/path/to/a/movie.mov"));
                edit->setFixedWidth(60);
                edit->resize(60, edit->sizeHint().height());
            },
            "cut text: QLineEdit#path '/a/rather/long/path/to/a/movie.mov'" },
        Fault { "a control below its minimum size hint",
            [](QWidget& w) {
                auto* slider = named<QSlider>(&w, "slider");
                // The orientation comes first because a QSlider starts out vertical and its
                // minimum size hint depends on it.
                slider->setOrientation(Qt::Horizontal);
                slider->setGeometry(0, 0, 100, slider->minimumSizeHint().height() - 3);
            },
            "too small: QSlider#slider" },
        Fault { "a scroll area's content wider than it scrolls",
            [](QWidget& w) {
                // Content the area does not know of: its scroll range stays empty.
                auto* area = named<QAbstractScrollArea>(&w, "area");
                area->setGeometry(0, 0, 200, 150);
                // The child is at 0,0 of the viewport, which lies inside the area's 1 px frame,
                // hence [1,1] in the report.
                named<QWidget>(area->viewport(), "content")->setGeometry(0, 0, 400, 100);
            },
            "clipped: QWidget#content [1,1 400x100] is wider than QAbstractScrollArea#area" },
        Fault { "a scroll area's content past an edge without a scroll bar",
            [](QWidget& w) {
                // It scrolls sideways (a wheel reaches the rest), but shows no bar to say so.
                auto* area = named<QScrollArea>(&w, "row");
                area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                // The content is stretched to the viewport's height, 150 less the frame's two
                // pixels, which gives 148 in the report; its minimum width of 400 stays.
                area->setWidgetResizable(true);
                area->setGeometry(0, 0, 200, 150);
                auto* content = new QWidget;
                content->setObjectName(QStringLiteral("presets"));
                content->setMinimumSize(400, 100);
                area->setWidget(content);
            },
            "hidden: QWidget#presets [1,1 400x148] is wider than QScrollArea#row" }),
    [](const testing::TestParamInfo<Fault>& info) {
        // GoogleTest takes letters, digits and underscores in such names, so "a button's text cut"
        // becomes a_button_s_text_cut. The cast keeps a negative char from reaching isalnum, where
        // it is undefined.
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

} // namespace
