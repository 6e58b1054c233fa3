#include "services/FileReveal.h"

#include "platform/core/MainThread.h"
#include "platform/desktop/DesktopLauncher.h"
#include "services/ErrorReporter.h"

namespace qv {

void FileReveal::reveal(const std::filesystem::path& file)
{
    platform::DesktopLauncher::revealInFileManager(
        file, [](platform::DesktopLauncher::RevealOutcome outcome) {
            if (!outcome.failure)
                return;
            // On a turn of its own: the alert's modal loop must not run inside the launcher's
            // end.
            platform::runOnMain([message = alertMessage(outcome.folder, *outcome.failure)] {
                ErrorReporter::showAlert(kAlertTitle, message, AlertStyle::warning);
            });
        });
}

std::string FileReveal::alertMessage(const std::filesystem::path& folder, const std::string& reason)
{
    return "Nothing on this computer could show the folder\n" + folder.string()
        + "\n\nNo file manager answered, and " + reason + ".";
}

} // namespace qv
