// Alerts on the offscreen platform: wide enough for their text, as a desktop's dialogs are.
#include "ui/pickers/MessageBoxAlerts.h"

#include "TestSupport.h"
#include "services/ErrorReporter.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Seen {
    int width = 0;
    int lines = 0;
    int textWidth = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool iconShown = false; // the style's picture for that icon, on screen
};

// Shows one alert, measures it once it is up, then dismisses it.
Seen showAndMeasure(const std::function<void(qv::ui::MessageBoxAlerts&)>& show)
{
    Seen seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        seen.width = box->width();
        seen.icon = box->icon();
        auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
        seen.iconShown = icon && icon->isVisible() && !icon->pixmap().isNull()
            && icon->pixmap().toImage() == box->iconPixmap().toImage();
        if (text) {
            // The lines the text takes at the width it was given.
            const QRect wrapped = text->fontMetrics().boundingRect(
                QRect(0, 0, text->width(), 10000), Qt::TextWordWrap, text->text());
            seen.lines = wrapped.height() / text->fontMetrics().lineSpacing();
            seen.textWidth = text->width();
        }
        box->reject();
    });
    poll.start(10);
    qv::ui::MessageBoxAlerts alerts;
    show(alerts);
    return seen;
}

} // namespace

TEST(MessageBoxAlerts, AlertsAndConfirmationsAreWideEnoughForTheirText)
{
    const std::string message = "Failed to start recording: The output folder cannot be written: "
                                "/home/user/Videos/quorvantelis";
    const Seen alert = showAndMeasure([&](auto& alerts) {
        alerts.showAlert("Recording Error", message, qv::AlertStyle::warning);
    });
    EXPECT_GE(alert.width, qv::ui::MessageBoxAlerts::kWidestLine);
    EXPECT_GE(alert.lines, 1);
    EXPECT_LE(alert.lines, 2) << "the text wraps onto many short lines, box " << alert.width
                              << " wide, text " << alert.textWidth;

    const Seen confirmation = showAndMeasure([&](auto& alerts) {
        alerts.showConfirmation("Close Video Trimmer?", message, "Close", "Cancel");
    });
    EXPECT_GE(confirmation.width, qv::ui::MessageBoxAlerts::kWidestLine);
    EXPECT_LE(confirmation.lines, 2);

    // A short text keeps a short box.
    const Seen brief = showAndMeasure(
        [&](auto& alerts) { alerts.showAlert("Done", "Saved.", qv::AlertStyle::informational); });
    EXPECT_LT(brief.width, qv::ui::MessageBoxAlerts::kWidestLine);
}

// A confirmation ("Camera Permission Required" and its kin, through the error reporter as the
// camera engine asks) shows the warning icon, as a failure's alert does.
TEST(MessageBoxAlerts, ConfirmationsShowTheWarningStyle)
{
    const Seen confirmation = showAndMeasure([](qv::ui::MessageBoxAlerts& alerts) {
        qv::ErrorReporter::setAlertPresenter(
            std::shared_ptr<qv::AlertPresenter>(&alerts, [](qv::AlertPresenter*) {}));
        qv::ErrorReporter::showConfirmation("Camera Permission Required",
            "quorvantelis needs permission to access your camera for overlay functionality.",
            "Open Settings", "Cancel");
        qv::ErrorReporter::setAlertPresenter(nullptr);
    });
    EXPECT_EQ(confirmation.icon, QMessageBox::Warning);
    EXPECT_TRUE(confirmation.iconShown);
    const Seen alert = showAndMeasure([](auto& alerts) {
        alerts.showAlert("Recording Failed", "No display", qv::AlertStyle::warning);
    });
    EXPECT_EQ(alert.icon, QMessageBox::Warning);
    EXPECT_TRUE(alert.iconShown);
}
