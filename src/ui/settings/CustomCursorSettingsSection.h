#pragma once
// The custom cursor rows of the Recorder tab's studio features: the switch
// ("enableCustomCursor") and, while it is on, the style, the size (16 to 48 points in steps
// of 2, shown as its whole points, "24pt"), the scale animation and ripple switches and, while
// the ripple is on, the ripple colour, kept as three components without opacity.
// Thread: main.

#include <QWidget>

namespace qv::ui {

class ColorWell;
class SliderRow;
class SPicker;
class SToggle;

class CustomCursorSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit CustomCursorSettingsSection(QWidget* parent = nullptr);

    SToggle* enableToggle() const { return m_toggle; }
    QWidget* options() const { return m_options; }
    SPicker* stylePicker() const { return m_style; }
    SliderRow* sizeRow() const { return m_size; }
    SToggle* scaleAnimationToggle() const { return m_scale; }
    SToggle* rippleToggle() const { return m_ripple; }
    QWidget* rippleColorRow() const { return m_rippleRow; }
    ColorWell* rippleColorWell() const { return m_rippleColor; }

private:
    void refresh();
    void storeRippleColor(const QColor& color);

    SToggle* m_toggle;
    QWidget* m_options;
    SPicker* m_style;
    SliderRow* m_size;
    SToggle* m_scale;
    SToggle* m_ripple;
    QWidget* m_rippleRow;
    ColorWell* m_rippleColor;
};

} // namespace qv::ui
