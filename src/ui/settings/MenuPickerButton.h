#pragma once
// A borderless pop-up menu button: the chosen entry's text and a small chevron, as wide as
// they need. A click opens the menu of every entry with the chosen one checked and under the
// pointer (keyboard: Up and Down move, Return picks); a pick calls `onPick` with its index.
// Shows no text while no entry is chosen.
// Thread: main.

#include "ui/settings/PickerChoice.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <vector>

namespace qv::ui {

class MenuPickerButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MenuPickerButton(QWidget* parent = nullptr);

    void setChoices(std::vector<PickerChoice> choices);
    const std::vector<PickerChoice>& choices() const { return m_choices; }
    // The chosen entry, or -1 for none.
    void setCurrentIndex(int index);
    int currentIndex() const { return m_current; }
    QString currentText() const;
    // The open menu, or null.
    QMenu* menu() const { return m_menu; }

    std::function<void(int index)> onPick;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openMenu();

    std::vector<PickerChoice> m_choices;
    int m_current = -1;
    QPointer<QMenu> m_menu;
};

} // namespace qv::ui
