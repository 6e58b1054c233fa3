#pragma once
// Alerts as modal message boxes with the caller's title, text and buttons.
// Thread: main.

#include "services/AlertPresenter.h"

namespace qv::ui {

class MessageBoxAlerts : public AlertPresenter {
public:
    void showAlert(const std::string& title, const std::string& message, AlertStyle style) override;
    bool showConfirmation(const std::string& title, const std::string& message,
        const std::string& okTitle, const std::string& cancelTitle) override;
};

} // namespace qv::ui
