#pragma once
// A settings row 16 points high: the title, then at the trailing edge the info button (only
// with tips) and a switch. The switch shows the bound value and writes it when flipped; it
// redraws when one of the binding's settings changes, wherever that change came from.
// Thread: main.

#include "ui/settings/Binding.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace qv::ui {

class SInfoButton;
class SwitchButton;

class SToggle : public QWidget {
    Q_OBJECT
public:
    SToggle(const QString& title, Binding<bool> isOn, std::optional<QString> tips = std::nullopt,
        QWidget* parent = nullptr);

    SwitchButton* switchButton() const { return m_switch; }
    SInfoButton* infoButton() const { return m_info; }
    QLabel* titleLabel() const { return m_title; }
    bool isOn() const;
    // Shows the bound value again (for a binding over view state, after the owner changed it).
    void refresh();

signals:
    // After the user flipped the switch and the value was written.
    void userToggled(bool on);

private:
    Binding<bool> m_isOn;
    QLabel* m_title;
    SInfoButton* m_info = nullptr;
    SwitchButton* m_switch;
};

} // namespace qv::ui
