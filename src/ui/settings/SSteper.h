#pragma once
// A settings row 16 points high: the title, then at the trailing edge the info button (only
// with tips), a whole-number field `width` points wide and a stepper with no bounds of its own.
// Whenever the bound value changes while the row exists (typing, a step, or any other writer
// of the setting), a value above `max` is set to `max`, then one below `min` to `min`; a value
// already out of range when the row is built is shown as it is until it changes.
// Thread: main.

#include "ui/settings/Binding.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLineEdit;

namespace qv::ui {

class SInfoButton;
class StepperArrows;

class SSteper : public QWidget {
    Q_OBJECT
public:
    SSteper(const QString& title, Binding<int64_t> value, int64_t min = 0, int64_t max = 100,
        int width = 45, std::optional<QString> tips = std::nullopt, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    StepperArrows* stepper() const { return m_stepper; }
    SInfoButton* infoButton() const { return m_info; }
    void refresh();

private:
    void write(int64_t value);
    void valueChanged();
    void commitText();

    Binding<int64_t> m_value;
    int64_t m_min;
    int64_t m_max;
    SInfoButton* m_info = nullptr;
    QLineEdit* m_field;
    StepperArrows* m_stepper;
};

} // namespace qv::ui
