// The settings form kit on the offscreen platform: rows 16 points high, the switch at 0.7 in
// its 32-point slot, the info button and its sheet, the stepper that clamps only after a
// change, the picker, the number texts in every locale and the stored colour.

#include "ui/settings/ColorSetting.h"
#include "ui/settings/MenuPickerButton.h"
#include "ui/settings/SInfoButton.h"
#include "ui/settings/SPicker.h"
#include "ui/settings/SSteper.h"
#include "ui/settings/SToggle.h"
#include "ui/settings/SettingsText.h"
#include "ui/settings/StepperArrows.h"
#include "ui/settings/StoredSetting.h"
#include "ui/settings/SwitchButton.h"

#include "SettingsTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace qv;
using namespace qv::test;
using namespace qv::ui;

namespace {

// Adds nothing to its base; it only gives these tests a suite name of their own.
class SettingsFormTest : public SettingsTest { };

// A row inside a window wide enough for it, laid out and shown.
template <class Row> Row* shown(QWidget& window, Row* row)
{
    // Adding the row to the layout makes it a child of the window, which then deletes it. The
    // returned pointer is therefore good only as long as the caller's window lives.
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(row);
    window.resize(400, 60);
    window.show();
    return row;
}

} // namespace

TEST_F(SettingsFormTest, ToggleRowsAreSixteenHighWithTheSwitchScaledInItsSlot)
{
    QWidget window;
    auto* row = shown(window,
        new SToggle(QStringLiteral("Show Mouse Cursor"),
            StoredSetting::boolean(QStringLiteral("showCursor"), false),
            QStringLiteral("Some tips"), &window));
    EXPECT_EQ(row->height(), 16);
    SwitchButton* button = row->switchButton();
    EXPECT_EQ(button->size(), QSize(32, 16));
    // The scaled track is 26.6 by 15.4, which just fits the 32 by 16 slot; the next check has it
    // centred there.
    EXPECT_EQ(button->trackRect().size(), QSizeF(38 * 0.7, 22 * 0.7));
    EXPECT_EQ(button->trackRect().center(), QRectF(button->rect()).center());
    ASSERT_TRUE(row->infoButton());
    // QRect::right() is the last column inside the rectangle, hence the + 1; the 4 is the gap.
    // With the switch at x = 100, the info button's right() is 95.
    EXPECT_EQ(row->infoButton()->geometry().right() + 1 + 4, button->geometry().left())
        << "the info button stands right before the switch";
    EXPECT_EQ(button->geometry().right(), row->width() - 1) << "at the trailing edge";

    EXPECT_FALSE(row->isOn());
    EXPECT_FALSE(stored("showCursor")) << "reading writes no default";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(store().value(QStringLiteral("showCursor")), QVariant(true));
    // No event loop runs between this write and the check, so the row has to take the change in
    // during the call itself.
    store().setValue(QStringLiteral("showCursor"), false);
    EXPECT_FALSE(row->isOn()) << "a change made elsewhere shows at once";

    QWidget other;
    // No tips at all (nullopt) means no info button, unlike an empty text, which still gives one.
    // The key is not stored, so the row shows its default, true.
    auto* plain = shown(other,
        new SToggle(QStringLiteral("Plain"), StoredSetting::boolean(QStringLiteral("x"), true),
            std::nullopt, &other));
    EXPECT_FALSE(plain->infoButton());
    EXPECT_TRUE(plain->isOn());
}

TEST_F(SettingsFormTest, TheInfoButtonShowsItsTipsInASheetThatReturnCloses)
{
    QWidget window;
    auto* row = shown(window,
        new SToggle(QStringLiteral("A"), StoredSetting::boolean(QStringLiteral("a"), false),
            QStringLiteral("Record with transparent background"), &window));
    SInfoButton* info = row->infoButton();
    EXPECT_FALSE(info->isPresented());
    // The click has to return while the sheet is open. A sheet run in a nested event loop would
    // block the test here.
    QTest::mouseClick(info, Qt::LeftButton);
    ASSERT_TRUE(info->isPresented());
    QDialog* sheet = info->sheet();
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("tipsText"))->text(),
        "Record with transparent background");
    auto* ok = sheet->findChild<QPushButton*>(QStringLiteral("okButton"));
    EXPECT_TRUE(ok->isDefault());
    // The key goes to the dialog, not to the button: QDialog passes Return on to its default
    // button, which is why isDefault() is checked first.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !info->isPresented(); }));

    // Empty tips still give the button.
    QWidget other;
    auto* empty = shown(other,
        new SToggle(QStringLiteral("B"), StoredSetting::boolean(QStringLiteral("b"), false),
            QString(), &other));
    EXPECT_TRUE(empty->infoButton());
}

TEST_F(SettingsFormTest, TheStepperClampsOnlyAfterAChange)
{
    struct Case {
        const char* name;
        QVariant stored;
        std::function<void(SSteper&)> act;
        const char* before;
        qlonglong after;
    };
    // Setting the text from code does not make a QLineEdit emit editingFinished, so the signal is
    // emitted by hand, as if the user had left the field.
    auto type = [](const char* text) {
        return [text](SSteper& s) {
            s.field()->setText(QLatin1String(text));
            emit s.field()->editingFinished();
        };
    };
    // The range is 0 to 100, and the clamp follows the change: 150 stepped down is 149, which
    // becomes 100, and -5 stepped down is -6, which becomes 0. Text that is no number keeps the 3
    // and puts it back in the field. A plain + 1 on the largest integer would overflow, yet it too
    // must end at 100.
    const Case cases[] = {
        { "a stored 150 shows until a step", 150, [](SSteper& s) { s.stepper()->stepUp(); }, "150",
            100 },
        { "stepping down from 150 also ends at the maximum", 150,
            [](SSteper& s) { s.stepper()->stepDown(); }, "150", 100 },
        { "a stored -5 stepped down", -5, [](SSteper& s) { s.stepper()->stepDown(); }, "-5", 0 },
        { "stepping up at the maximum", 100, [](SSteper& s) { s.stepper()->stepUp(); }, "100",
            100 },
        { "typing 150", 3, type("150"), "3", 100 },
        { "typing -5", 3, type("-5"), "3", 0 },
        { "text that is no number", 3, type("abc"), "3", 3 },
        { "another writer", 3, [this](SSteper&) { store().setValue(QStringLiteral("n"), 500); },
            "3", 100 },
        { "the largest integer stepped up", std::numeric_limits<qlonglong>::max(),
            [](SSteper& s) { s.stepper()->stepUp(); }, "9223372036854775807", 100 },
        { "a huge number written elsewhere", 1e300, [](SSteper& s) { s.stepper()->stepDown(); },
            "9223372036854775807", 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before the row is made, so the row starts from a value outside the range. The
        // window of the previous case is gone by now, so no older row reacts to this write and
        // clamps it.
        store().setValue(QStringLiteral("n"), c.stored);
        QWidget window;
        auto* stepper = shown(window,
            new SSteper(QStringLiteral("Number"), StoredSetting::integer(QStringLiteral("n"), 0), 0,
                100, 45, std::nullopt, &window));
        EXPECT_EQ(stepper->height(), 16);
        EXPECT_EQ(stepper->field()->width(), 45);
        // The raw value shows as it is, even outside the range. Only 1e300 looks different, as it
        // fits no integer and shows as the largest one.
        EXPECT_EQ(stepper->field()->text(), c.before);
        EXPECT_EQ(store().value(QStringLiteral("n")), c.stored) << "showing it writes nothing";
        c.act(*stepper);
        // Store and field are both compared: a clamp that only corrected the text would leave the
        // number out of range in the settings.
        EXPECT_EQ(store().value(QStringLiteral("n")).toLongLong(), c.after);
        EXPECT_EQ(stepper->field()->text(), QString::number(c.after));
    }
}

TEST_F(SettingsFormTest, ThePickerShowsTheChoiceWhoseTagIsStoredAndWritesThePickedOne)
{
    store().setValue(QStringLiteral("p"), QStringLiteral("gray"));
    QWidget window;
    // The setting is passed as a function that reads it, one that writes it, and the keys
    // involved. Each choice pairs the label shown with the tag stored, so "gray" in the store
    // shows as "Gray".
    auto* picker = shown(window,
        new SPicker(QStringLiteral("Background"),
            { [] { return QVariant(StoredSetting::readText(QStringLiteral("p"), {})); },
                [](const QVariant& v) { StoredSetting::write(QStringLiteral("p"), v); },
                { QStringLiteral("p") } },
            { { QStringLiteral("Black"), QStringLiteral("black") },
                { QStringLiteral("Gray"), QStringLiteral("gray") } },
            std::nullopt, &window));
    EXPECT_EQ(picker->height(), 16);
    EXPECT_EQ(picker->currentText(), "Gray");
    EXPECT_EQ(picker->menuButton()->geometry().right(), picker->width() - 1);

    // The menu opens on the chosen entry, so Up and Return pick the one before it.
    QTest::mouseClick(picker->menuButton(), Qt::LeftButton);
    QMenu* menu = picker->menuButton()->menu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->activeAction());
    EXPECT_EQ(menu->activeAction()->text(), "Gray");
    EXPECT_TRUE(menu->activeAction()->isChecked());
    // Up moves from the second entry to the first, and Return triggers it. What lands in the store
    // is the tag "black", not the label.
    QTest::keyClick(menu, Qt::Key_Up);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(store().value(QStringLiteral("p")), QVariant(QStringLiteral("black")));
    EXPECT_EQ(picker->currentText(), "Black");

    store().setValue(QStringLiteral("p"), QStringLiteral("teal"));
    EXPECT_EQ(picker->currentText(), "") << "no choice is marked for an unknown value";
}

TEST_F(SettingsFormTest, NumberTextsUseADotInEveryLocaleAndSurviveOddValues)
{
    // A default-constructed QLocale is a copy of the current default, kept so that it can be put
    // back at the end.
    const QLocale before;
    // German writes a decimal comma, so a text made with the default locale would read "2,4"
    // instead of "2.4".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        double value;
        const char* oneDecimal;
        const char* wholePart;
    };
    // oneDecimal rounds, while wholePart cuts towards zero: 23.7 gives 23, not 24, and -0.5 gives
    // "0" without a minus sign. NaN, infinity and 1e300 have no integer counterpart, so they must
    // come out as text without a conversion to one.
    const Case cases[] = {
        { 2.37, "2.4", "2" },
        { 23.7, "23.7", "23" },
        { -0.5, "-0.5", "0" },
        { std::nan(""), "nan", "nan" },
        { INFINITY, "inf", "inf" },
        { 1e300, "1e+300", "1e+300" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SettingsText::oneDecimal(c.value), c.oneDecimal);
        EXPECT_EQ(SettingsText::wholePart(c.value), c.wholePart);
    }
    // The checks above are EXPECTs, which do not leave the test when they fail, so the German
    // default does not leak into later tests.
    QLocale::setDefault(before);
}

TEST_F(SettingsFormTest, AColourIsStoredAsTextWithItsOpacity)
{
    const QString key = QStringLiteral("customBackgroundColor");
    ColorSetting::setColor(store(), key, QColor(255, 0, 0, 128));
    // Opacity comes first, in the order #AARRGGBB: 128 is 80 in hexadecimal, followed by FF, 00
    // and 00.
    EXPECT_EQ(store().value(key), QVariant(QStringLiteral("#80FF0000")));
    auto back = ColorSetting::color(store(), key);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgba(), QColor(255, 0, 0, 128).rgba());
    // 128 / 255 is about 0.502, so the half is only met within a tolerance.
    EXPECT_NEAR(back->alphaF(), 0.5, 0.01);

    // Setting no colour removes the key instead of storing an empty value, and reading it then
    // gives no colour.
    ColorSetting::setColor(store(), key, std::nullopt);
    EXPECT_FALSE(stored("customBackgroundColor"));
    EXPECT_FALSE(ColorSetting::color(store(), key));

    // Only "#" with eight hexadecimal digits counts as a colour. "red" is a name QColor itself
    // would accept, "#FF00000" is one digit short, and "#+F000000" has the right length but holds
    // a sign, which a number parser might let through.
    for (const QVariant& other : { QVariant(QStringLiteral("red")), QVariant(42),
             QVariant(QByteArray("\x01\x02")), QVariant(QStringLiteral("#FF00000")),
             QVariant(QStringLiteral("#+F000000")), QVariant(QStringLiteral("#GG000000")) }) {
        SCOPED_TRACE(other.toString().toStdString());
        store().setValue(key, other);
        EXPECT_FALSE(ColorSetting::color(store(), key));
    }
}
