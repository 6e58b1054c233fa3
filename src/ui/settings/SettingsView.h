#pragma once
// The settings window's content: a sidebar of five tabs (General, Recorder, Output, Hotkey,
// Blocklist) and, beside it, the selected tab, built afresh each time it is selected (so it
// reads its settings anew). It opens on General; with no tab selected the detail is empty.
// The selection is not a setting.
// Thread: main.

#include "ui/settings/SettingsServices.h"

#include <QString>
#include <QWidget>

class QListWidget;

namespace qv::ui {

class SettingsView : public QWidget {
    Q_OBJECT
public:
    static const QStringList& tabs();

    explicit SettingsView(SettingsServices services = {}, QWidget* parent = nullptr);

    // The selected tab's tag, empty when none is selected.
    QString selectedItem() const { return m_selected; }
    void setSelectedItem(const QString& tag);
    // The tab shown in the detail column, or null.
    QWidget* detail() const { return m_detail; }
    QListWidget* sidebar() const { return m_sidebar; }

private:
    void showTab(const QString& tag);

    SettingsServices m_services;
    QString m_selected;
    QListWidget* m_sidebar;
    QWidget* m_detailColumn;
    QWidget* m_detail = nullptr;
};

} // namespace qv::ui
