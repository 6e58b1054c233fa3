#pragma once
// One mode of the main window's bar: a 42 by 34 tile with the mode's symbol (blue plate and
// white symbol when selected, grey symbol without a plate otherwise) above the mode's name in
// size 10 (blue when selected, grey otherwise); 52 points wide.
// Thread: main.

#include <QAbstractButton>

namespace qv::ui {

class ModeButton : public QAbstractButton {
    Q_OBJECT
public:
    ModeButton(const QString& label, const QString& symbol, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;

    static constexpr int kTileWidth = 42;
    static constexpr int kTileHeight = 34;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_selected = false;
};

} // namespace qv::ui
