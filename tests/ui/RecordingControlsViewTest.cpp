// The recording controls strip on the offscreen platform: its pause/resume label and help in
// each state, its actions, the overlay hook on hover, and the time's frame.
#include "ui/panel/RecordingControlsView.h"
#include "ui/panel/PanelSymbolStackButton.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv::ui;

namespace {

// Drives the strip directly, with counting lambdas in place of a recorder, and reads back what its
// buttons and its time label show. The first test runs through labels, clicks and hover on one
// strip, so each part starts from the state the last one left. The symbol read here is that of the
// stack's last layer, so the stack must not be empty, and the cast is unchecked, so the button
// passed must be a PanelSymbolStackButton.
QString topSymbol(QAbstractButton* button)
{
    return static_cast<PanelSymbolStackButton*>(button)->layers().back().symbol;
}

TEST(RecordingControlsView, ShowsThePauseStateCallsItsActionsAndHidesOverlaysOnHover)
{
    int stops = 0, toggles = 0;
    std::vector<bool> hides;
    RecordingControlsView strip(
        QStringLiteral("01:23"), false, [&] { ++stops; }, [&] { ++toggles; },
        [&](bool hide) { hides.push_back(hide); });
    strip.resize(140, 22);
    strip.show();

    const std::tuple<bool, const char*, const char*> states[] = {
        { false, "pause.circle.fill", "Pause Recording" },
        { true, "play.circle.fill", "Resume Recording" },
    };
    for (const auto& [paused, symbol, help] : states) {
        strip.setPaused(paused);
        EXPECT_EQ(topSymbol(strip.pauseResumeButton()).toStdString(), symbol);
        EXPECT_EQ(strip.pauseResumeButton()->toolTip().toStdString(), help);
    }
    EXPECT_EQ(strip.stopButton()->toolTip(), QStringLiteral("Stop Recording"));
    EXPECT_EQ(strip.height(), RecordingControlsView::kHeight);

    QTest::mouseClick(strip.stopButton(), Qt::LeftButton);
    QTest::mouseClick(strip.pauseResumeButton(), Qt::LeftButton);
    QTest::mouseClick(strip.pauseResumeButton(), Qt::LeftButton);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(toggles, 2);
    EXPECT_TRUE(topSymbol(strip.pauseResumeButton()) == QStringLiteral("play.circle.fill"))
        << "the strip shows what the caller says, not its own guess";

    // Both events are sent straight to the strip and handled before sendEvent returns, so the list
    // is complete without a wait: true from the enter, then false from the leave.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&strip, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&strip, &leave);
    EXPECT_EQ(hides, (std::vector<bool> { true, false }));
}

TEST(RecordingControlsView, TimeKeepsAFiftyPixelFrameAndWidensForLongerText)
{
    // The two actions are empty functions and the overlay hook is left to its default, so this
    // strip must get by without calling them.
    RecordingControlsView strip(QStringLiteral("1"), false, {}, {});
    strip.adjustSize();
    EXPECT_GE(strip.timeLabel()->width(), RecordingControlsView::kTimeMinimumWidth);
    // The size hint is compared, not the width, because it follows the text without the strip
    // being resized again.
    const int shortWidth = strip.sizeHint().width();
    strip.setDuration(QStringLiteral("1000:00:00"));
    EXPECT_GT(strip.sizeHint().width(), shortWidth);
    // Hovering without a hook does nothing more than note it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&strip, &enter);
    EXPECT_TRUE(strip.isHovering());
}

} // namespace
