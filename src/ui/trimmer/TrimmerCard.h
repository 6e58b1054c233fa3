#pragma once
// A block of the trimmer window: a rounded rectangle filled with a palette colour at an opacity,
// optionally outlined, behind its children.
// Thread: main.

#include <QFrame>

namespace qv::ui {

class TrimmerCard : public QFrame {
public:
    TrimmerCard(
        double radius, QPalette::ColorRole fill, double fillOpacity, QWidget* parent = nullptr);
    // A 1-point outline in white at `opacity`; 0 draws none.
    void setStrokeOpacity(double opacity) { m_strokeOpacity = opacity; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_radius;
    QPalette::ColorRole m_fill;
    double m_fillOpacity;
    double m_strokeOpacity = 0;
};

} // namespace qv::ui
