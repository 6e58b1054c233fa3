#pragma once
// What the settings window asks of the desktop and the machine, so tests can stand in for
// the dialogs and the encoder check. Every empty member takes the real one: the folder and
// desktop-entry dialogs are QFileDialogs, the alpha check asks the writer layer's encoder
// probe, and launch at login starts the running program.
// Thread: main (alphaSupport runs on a worker).

#include "ui/settings/AlphaSupport.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace qv::ui {

struct SettingsServices {
    // A folder the user chose, or none when the dialog was cancelled.
    std::function<std::optional<QString>(QWidget* parent)> chooseFolder;
    // A desktop entry file the user chose among the applications folders, or none.
    std::function<std::optional<QString>(QWidget* parent)> chooseDesktopEntry;
    // The alpha check; blocking, called off the main thread.
    std::function<AlphaSupport()> alphaSupport;
    // The program an autostart entry starts.
    std::function<std::filesystem::path()> executable;

    // These services with every empty member filled with the real one.
    SettingsServices withDefaults() const;
};

} // namespace qv::ui
