#pragma once
// Alerts as modal message boxes with the caller's title, text and buttons, above the floating
// windows on screen (the area selection, the recording panel) and with the keyboard; a
// confirmation shows the warning style.
// Thread: main.

#include "services/AlertPresenter.h"

class QMessageBox;

namespace qv::ui {

class MessageBoxAlerts : public AlertPresenter {
public:
    void showAlert(const std::string& title, const std::string& message, AlertStyle style) override;
    bool showConfirmation(const std::string& title, const std::string& message,
        const std::string& okTitle, const std::string& cancelTitle) override;

    // Widens the box's texts to their longest line, up to what a desktop's dialogs give a line
    // (kWidestLine): left alone, a message box wraps a sentence onto four or five short lines.
    static void fitToText(QMessageBox& box);
    static constexpr int kWidestLine = 500;
};

} // namespace qv::ui
