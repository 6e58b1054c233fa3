#pragma once
// A two-way binding of a settings control to where its value lives: a stored setting or a
// view's own state. The control reads through `get` whenever it redraws and writes through
// `set` when the user changes it; it never keeps a copy. `keys` names the settings the value
// is read from, so the control redraws when one of them changes, wherever the change came from.
// Thread: main.

#include <QStringList>

#include <functional>

namespace qv::ui {

template <typename T> struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
    QStringList keys;
};

} // namespace qv::ui
