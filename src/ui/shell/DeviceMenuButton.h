#pragma once
// The chevron beside a toggle of the main window's bar that opens the toggle's device menu:
// 16 points wide, coloured like its toggle while the setting is on, grey otherwise. A click
// pops its menu up below it; a divider in the menu shows even with no device listed after it.
// Thread: main.

#include <QAbstractButton>
#include <QColor>

class QMenu;

namespace qv::ui {

class DeviceMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    DeviceMenuButton(int symbolSize, QWidget* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    QColor color() const { return m_color; }
    void setColor(QColor color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_symbolSize;
    QColor m_color;
    QMenu* m_menu;
};

} // namespace qv::ui
