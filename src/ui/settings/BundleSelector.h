#pragma once
// The hidden-applications list: one row per listed application (its desktop entry's file
// name, with a red minus that removes it) and a "+" over the list's lower right corner that
// asks for a desktop entry and adds it. An entry is the desktop file id the capture layer
// names the application by ("bundleID") and the file name ("name"); a chosen file that is no
// desktop entry, or is listed already, changes nothing. The list is stored whole under
// "hiddenApps" at every change and read again each time the list comes on screen.
//
// A stored list that cannot be read shows as empty, but before anything is written it is kept
// whole in a file beside the settings file (data as it is, anything else as the settings file
// spells it); a notice under the list says where, and which
// applications recordings still leave out on its account. When no copy can be kept, the list
// cannot be changed here.
// Thread: main.

#include "capture/AppInfo.h"
#include "ui/settings/SettingsServices.h"

#include <QWidget>

#include <filesystem>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;

namespace qv::ui {

class SymbolButton;

class BundleSelector : public QWidget {
    Q_OBJECT
public:
    explicit BundleSelector(SettingsServices services = {}, QWidget* parent = nullptr);

    const std::vector<AppInfo>& bundles() const { return m_bundles; }
    QListWidget* list() const { return m_list; }
    SymbolButton* addButton() const { return m_add; }
    // The notice about an unreadable stored list, hidden while there is none.
    QLabel* notice() const { return m_notice; }
    // Where the unreadable list's bytes were kept, once they were.
    std::optional<std::filesystem::path> keptCopy() const { return m_keptCopy; }

    // The actions behind the controls.
    void load();
    void add();
    void remove(const AppInfo& entry);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Over the list's lower right corner, wherever the list's size leaves it.
    void placeAddButton();
    void save();
    void rebuildRows();
    void keepUnreadableList();

    SettingsServices m_services;
    std::vector<AppInfo> m_bundles;
    std::optional<std::filesystem::path> m_keptCopy;
    bool m_locked = false; // an unreadable list could not be copied: no change may overwrite it
    QListWidget* m_list;
    SymbolButton* m_add;
    QLabel* m_notice;
};

} // namespace qv::ui
