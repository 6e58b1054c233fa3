#pragma once
// Sharing a file from a preview card. The desktop has no system-wide share sheet, so the picker
// is a menu of the ways this machine offers (e-mail through xdg-email, when installed); the
// delegate tells the card what the user chose, or nothing when the menu closed without a choice.
// Thread: main.

#include <QPoint>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace qv::ui {

struct SharingService {
    QString title;
    std::function<void(const std::filesystem::path&)> perform;
};

class SharingServicePickerDelegate {
public:
    // Called once per picker: the chosen service, or none when it was dismissed.
    std::function<void(std::optional<SharingService>)> onDidChooseService;

    void sharingServicePicker(std::optional<SharingService> service)
    {
        if (onDidChooseService)
            onDidChooseService(std::move(service));
    }
};

class SharingServicePicker {
public:
    // The ways to share that this machine offers.
    static std::vector<SharingService> availableServices();
    // Opens the picker for `file` at a global point of `anchor`'s screen; the delegate hears of
    // the outcome once. Performs the chosen service before telling the delegate.
    static void show(const std::filesystem::path& file, QWidget* anchor, QPoint at,
        SharingServicePickerDelegate& delegate);
};

} // namespace qv::ui
