#pragma once
// The trimmer window's two appearances: it is light or dark as its own switch says, whatever the
// desktop's theme.
// Thread: main.

#include <QPalette>

namespace qv::ui::trimmerPalette {

QPalette light();
QPalette dark();

} // namespace qv::ui::trimmerPalette
