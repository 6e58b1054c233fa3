// The area selection's windows on the X server as a user meets them, without a window manager
// and (run again as ui.AreaSelectionWindowsIntegrationTest.openbox) under openbox: the control
// panel lies above the full-screen overlay and takes clicks, it leaves the keyboard to
// whichever window has the focus, before and after its Resize sheet was used, the alert that
// refuses its Record while a recording runs lies above both, with the keyboard, and the Resize
// sheet opens with the area on screen and applies what is typed in it.
#include "ui/pickers/AreaSelectorView.h"
#include "ui/pickers/AreaSelectorWindows.h"
#include "ui/pickers/MessageBoxAlerts.h"
#include "ui/pickers/RecordButton.h"
#include "ui/pickers/ResizePanelView.h"

#include "AlertOnScreen.h"
#include "RecorderDesktopTest.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "X11Desktop.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace qv::platform {
static void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
} // namespace qv::platform

namespace {

using namespace qv;
using qv::test::ForeignWindow;
using qv::test::waitUntil;

constexpr uint8_t kEscape = 9;
constexpr uint8_t kLetterA = 38;
constexpr uint8_t kReturn = 36;
constexpr uint8_t kTab = 23;
constexpr uint8_t kDigit0 = 19, kDigit6 = 15, kDigit8 = 17;

const platform::ShareableDisplay kDisplay { 9301, "screen", platform::Rect(0, 0, 1920, 1080) };

class AreaSelectionWindowsIntegrationTest : public test::RecorderDesktopTest {
protected:
    void TearDown() override
    {
        if (opened.panel)
            opened.panel->closeSelection();
        else if (opened.overlay)
            opened.overlay->close();
        RecorderDesktopTest::TearDown();
    }

    // Opens the overlay and the panel as the main window's Area mode does.
    void open() { open(fakes.services()); }
    void open(const ui::PickerServices& services)
    {
        opened = ui::AreaSelectorWindows::open(services, kDisplay);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.overlay));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.panel));
    }
    bool selectionOpen() const { return opened.overlay && opened.panel; }
    QPoint centreOf(const QWidget& widget) const
    {
        return widget.mapToGlobal(widget.rect().center());
    }
    uint32_t topLevelOf(const QWidget& window) const
    {
        return desktop->topLevelOf(static_cast<uint32_t>(window.winId()));
    }
    bool hasFocus(const QWidget& window) const
    {
        return desktop->focus() == static_cast<uint32_t>(window.winId());
    }
    // Types a letter and Escape: the window that has the focus gets both, and the selection,
    // which only Escape could close, stays open.
    void expectKeysReach(ForeignWindow& other, const char* when)
    {
        ASSERT_TRUE(other.focus()) << when;
        input->key(kLetterA);
        input->key(kEscape);
        std::vector<uint8_t> keys;
        EXPECT_TRUE(waitUntil([&] {
            for (uint8_t key : other.takeKeys())
                keys.push_back(key);
            return keys.size() >= 2;
        })) << when
            << ": the other program's window got " << keys.size() << " keys";
        EXPECT_EQ(keys, (std::vector<uint8_t> { kLetterA, kEscape })) << when;
        QCoreApplication::processEvents();
        EXPECT_TRUE(selectionOpen()) << when << ": an Escape typed elsewhere closed the selection";
    }

    ui::AreaSelectorWindows::Opened opened;
};

} // namespace

// The panel lies above the overlay, which covers the whole display: the pointer over the panel
// is on the panel, and a click on its Close ends the selection.
TEST_F(AreaSelectionWindowsIntegrationTest, ThePanelLiesAboveTheOverlayAndItsCloseEndsTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(open());
    auto* close = opened.panel->findChild<QAbstractButton*>(QStringLiteral("closeButton"));
    ASSERT_NE(close, nullptr);
    input->moveTo(centreOf(*close));
    EXPECT_TRUE(waitUntil([&] {
        return desktop->topLevelUnderPointer() == topLevelOf(*opened.panel);
    })) << "under the pointer: "
        << desktop->topLevelUnderPointer() << ", the panel " << topLevelOf(*opened.panel)
        << ", the overlay " << topLevelOf(*opened.overlay);
    const QRect bar(opened.panel->mapToGlobal(opened.panel->barRect().topLeft()),
        opened.panel->barRect().size());
    desktop->screenshot(bar.adjusted(-40, -40, 40, 40))
        .save(QString::fromStdString(test::outputFile("area-panel-on-screen.png").string()));

    input->click(centreOf(*close));
    EXPECT_TRUE(waitUntil([&] { return !opened.overlay && !opened.panel; }));
}

// The panel takes no keyboard beyond its own Escape: it has the focus when it opens, but a
// window of another program the user turns to gets what is typed, before and after the Resize
// sheet was used, and an Escape typed there leaves the selection open. Escape with the panel
// focused (a click on it gives it the focus back) still closes the selection.
TEST_F(
    AreaSelectionWindowsIntegrationTest, AnotherProgramsWindowGetsWhatIsTypedAndThePanelItsEscape)
{
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(waitUntil([&] { return hasFocus(*opened.panel); })) << "the panel has the focus";
    ForeignWindow other({});
    ASSERT_TRUE(other.waitViewable());
    expectKeysReach(other, "before the sheet");

    auto* resize = opened.panel->findChild<QAbstractButton*>(QStringLiteral("resizeButton"));
    ASSERT_NE(resize, nullptr);
    input->click(centreOf(*resize));
    ASSERT_TRUE(waitUntil([&] { return opened.panel->resizeSheet() != nullptr; }));
    QPointer<ui::ResizePanelView> sheet = opened.panel->resizeSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    input->moveTo(centreOf(*sheet));
    EXPECT_TRUE(waitUntil([&] { return desktop->topLevelUnderPointer() == topLevelOf(*sheet); }))
        << "the sheet lies above the overlay";
    EXPECT_TRUE(waitUntil([&] { return hasFocus(*sheet); })) << "the sheet takes the keyboard";
    input->key(kReturn); // Done
    ASSERT_TRUE(waitUntil([&] { return !sheet; }));
    EXPECT_TRUE(waitUntil([&] { return hasFocus(*opened.panel); }))
        << "the keyboard comes back to the panel";
    expectKeysReach(other, "after the sheet");

    // A click on the panel's background, away from its controls.
    const QRect bar = opened.panel->barRect();
    input->click(opened.panel->mapToGlobal(QPoint(bar.center().x() + 60, bar.top() + 4)));
    EXPECT_TRUE(waitUntil([&] { return hasFocus(*opened.panel); })) << "a click gives it the focus";
    input->key(kEscape);
    EXPECT_TRUE(waitUntil([&] { return !selectionOpen(); }));
    EXPECT_TRUE(other.takeKeys().empty());
}

// Record while a recording runs: the refusal, a modal alert, opens over the selection's
// windows (under a window manager it would lie beneath them, where no click reaches it) and
// takes the keyboard; its OK, clicked there, closes it and leaves the selection open.
TEST_F(AreaSelectionWindowsIntegrationTest, TheRefusalOfItsRecordLiesAboveTheSelection)
{
    fakes.coordinator->idle = false;
    ui::PickerServices services = fakes.services();
    services.alerts = std::make_shared<ui::MessageBoxAlerts>();
    ASSERT_NO_FATAL_FAILURE(open(services));
    auto* record = opened.panel->findChild<ui::RecordButton*>();
    ASSERT_NE(record, nullptr);
    test::AlertOnScreen alert;
    alert.answerNextAlert();
    input->click(centreOf(*record));
    ASSERT_TRUE(waitUntil([&] { return alert.answered; }, std::chrono::seconds(30)));
    EXPECT_EQ(alert.title, "Recording Error");
    EXPECT_TRUE(alert.onTop) << "the alert lies above the selection and has the keyboard";
    EXPECT_TRUE(selectionOpen());
}

// The Resize sheet of a fresh selection shows the area on screen (600 by 450), not the size
// typed the last time (800 by 600, still in the settings), and a size typed there, equal to that
// last one, applies: the stored area, the overlay and the panel's label all take it.
TEST_F(AreaSelectionWindowsIntegrationTest, TheResizeSheetShowsTheAreaOnScreenAndWhatIsTypedApplies)
{
    auto& settings = platform::SettingsStore::shared();
    settings.setValue(QStringLiteral("areaWidth"), 800);
    settings.setValue(QStringLiteral("areaHeight"), 600);
    ASSERT_NO_FATAL_FAILURE(open());
    const auto fresh = AreaSelectionStorage::shared().selectedArea();
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->width, 600);
    ASSERT_EQ(fresh->height, 450);

    input->click(
        centreOf(*opened.panel->findChild<QAbstractButton*>(QStringLiteral("resizeButton"))));
    ASSERT_TRUE(waitUntil([&] { return opened.panel->resizeSheet() != nullptr; }));
    QPointer<ui::ResizePanelView> sheet = opened.panel->resizeSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto* width = sheet->findChild<QLineEdit*>(QStringLiteral("widthField"));
    auto* height = sheet->findChild<QLineEdit*>(QStringLiteral("heightField"));
    EXPECT_EQ(width->text().toStdString(), "600");
    EXPECT_EQ(height->text().toStdString(), "450");
    ASSERT_TRUE(waitUntil([&] { return hasFocus(*sheet) && width->hasFocus(); }));

    // 8 0 0, Tab, 6 0 0, Return, as typed on the keyboard.
    for (uint8_t key : { kDigit8, kDigit0, kDigit0, kTab, kDigit6, kDigit0, kDigit0, kReturn })
        input->key(key);
    ASSERT_TRUE(waitUntil([&] { return !sheet; })) << "Return closes the sheet";
    const platform::Rect resized(fresh->x, fresh->y, 800, 600);
    EXPECT_EQ(AreaSelectionStorage::shared().selectedArea(), resized);
    EXPECT_EQ(opened.view->selection(), resized) << "the overlay shows it";
    EXPECT_EQ(opened.panel->findChild<QLabel*>(QStringLiteral("sizeLabel"))->text().toStdString(),
        "800 × 600");
}
