#pragma once
// A flat button showing one symbol, in one colour at rest and another under the pointer (the
// pickers' close buttons).
// Thread: main.

#include <QAbstractButton>
#include <QColor>

namespace qv::ui {

class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(
        const QString& symbol, int side, QColor rest, QColor hover, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(m_side + 4, m_side + 4); }
    bool isHovering() const { return underMouse(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_symbol;
    int m_side;
    QColor m_rest;
    QColor m_hover;
};

} // namespace qv::ui
