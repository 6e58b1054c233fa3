#pragma once
// One entry of a settings picker: the text it shows and the value choosing it writes.

#include <QString>
#include <QVariant>

namespace qv::ui {

struct PickerChoice {
    QString label;
    QVariant tag;
};

} // namespace qv::ui
