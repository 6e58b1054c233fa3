#pragma once
// A small round button of the camera windows: a filled circle with a white symbol centred on
// it, no bezel, its help text as a tooltip.
// Thread: main.

#include <QAbstractButton>
#include <QColor>

namespace qv::ui {

class CircleButton : public QAbstractButton {
public:
    CircleButton(const QString& symbol, int diameter, int symbolPoints, const QString& help,
        QWidget* parent = nullptr);

    void setFill(QColor fill);
    QColor fill() const { return m_fill; }
    QSize sizeHint() const override { return { m_diameter, m_diameter }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_diameter;
    int m_symbolPoints;
    QColor m_fill;
};

} // namespace qv::ui
