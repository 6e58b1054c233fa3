#pragma once
// How the services show a modal alert without knowing any window toolkit: the windows install
// an implementation at start-up (ErrorReporter::setAlertPresenter).
// Thread: main; both calls block until the user dismisses the alert.

#include <string>

namespace qv {

enum class AlertStyle { warning, informational, critical };

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // One "OK" button; the answer is not needed.
    virtual void showAlert(const std::string& title, const std::string& message, AlertStyle style)
        = 0;
    // Two buttons, confirm first (the default button); true only for the confirm button.
    virtual bool showConfirmation(const std::string& title, const std::string& message,
        const std::string& okTitle, const std::string& cancelTitle)
        = 0;
};

} // namespace qv
