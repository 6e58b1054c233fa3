#pragma once
// A settings row 16 points high: the title, then at the trailing edge the info button (only
// with tips) and a borderless pop-up menu of the choices. The menu shows the choice whose tag
// equals the bound value (none when no tag does) and writes a picked choice's tag at once; it
// redraws when one of the binding's settings changes.
// Thread: main.

#include "ui/settings/Binding.h"
#include "ui/settings/PickerChoice.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace qv::ui {

class MenuPickerButton;
class SInfoButton;

class SPicker : public QWidget {
    Q_OBJECT
public:
    SPicker(const QString& title, Binding<QVariant> selection, std::vector<PickerChoice> choices,
        std::optional<QString> tips = std::nullopt, QWidget* parent = nullptr);

    MenuPickerButton* menuButton() const { return m_menu; }
    SInfoButton* infoButton() const { return m_info; }
    QString currentText() const;
    QStringList choiceLabels() const;
    // Picks the choice with this label as the user does; false when there is none.
    bool pick(const QString& label);
    void refresh();

private:
    Binding<QVariant> m_selection;
    SInfoButton* m_info = nullptr;
    MenuPickerButton* m_menu;
};

} // namespace qv::ui
