#pragma once
// A small round button of the camera windows: a filled circle with a white symbol centred on
// it, no bezel, its help text as a tooltip. Its opacity dims circle and symbol as one picture.
// Thread: main.

#include "ui/style/Symbol.h"

#include <QAbstractButton>
#include <QColor>

namespace qv::ui {

class CircleButton : public QAbstractButton {
public:
    CircleButton(const QString& symbol, int diameter, int symbolPoints, const QString& help,
        QWidget* parent = nullptr);

    void setFill(QColor fill);
    void setSymbolWeight(Symbol::Weight weight);
    QColor fill() const { return m_fill; }
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    QSize sizeHint() const override { return { m_diameter, m_diameter }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintButton(QPainter& painter) const;

    QString m_symbol;
    int m_diameter;
    int m_symbolPoints;
    Symbol::Weight m_symbolWeight = Symbol::Weight::regular;
    QColor m_fill;
    double m_opacity = 1.0;
};

} // namespace qv::ui
