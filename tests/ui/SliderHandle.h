#pragma once
// Where a slider's handle lies, for input sent to it through the server.

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace qv::test {

// The centre of the slider's handle, in the slider's own coordinates.
inline QPoint sliderHandleCentre(const QSlider& slider)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    return slider.style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider)
        .center();
}

} // namespace qv::test
