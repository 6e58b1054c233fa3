#pragma once
// A labelled colour well bound to a colour: the label, then a swatch that opens the colour
// dialog (with opacity). A picked colour replaces the bound one; the well takes the bound colour
// once, when made.
// Thread: main.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "model/CodableColor.h"
#endif

#include <QWidget>

class QToolButton;

namespace qv::ui {

class ColorPickerButton : public QWidget {
    Q_OBJECT
public:
    ColorPickerButton(const CodableColor& color, const QString& label, QWidget* parent = nullptr);

    const CodableColor& color() const { return m_color; }
    // What a pick does: an invalid colour leaves the bound one unchanged.
    void pick(const QColor& picked);

signals:
    void colorChanged(const qv::CodableColor& color);

private:
    void showSwatch();

    CodableColor m_color;
    QToolButton* m_well;
};

} // namespace qv::ui
