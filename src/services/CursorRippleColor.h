#pragma once
// The colour the custom cursor's click ripples are drawn in, kept in the user's settings as
// three components ("cursorRippleColorRed", "cursorRippleColorGreen", "cursorRippleColorBlue"),
// drawn at half opacity. A component that is missing or no finite number reads 0, one beyond
// 0 to 1 reads as the nearer end: with nothing stored the ripples are black. Recordings and
// the settings window both read the colour here, so what Settings shows is what is drawn.
// Thread: any (the settings store serialises access).

#include "model/CodableColor.h"

namespace qv {
namespace platform {
class SettingsStore;
}

struct CursorRippleColor {
    static constexpr const char* kRedKey = "cursorRippleColorRed";
    static constexpr const char* kGreenKey = "cursorRippleColorGreen";
    static constexpr const char* kBlueKey = "cursorRippleColorBlue";
    static constexpr double kOpacity = 0.5;

    static CodableColor stored(platform::SettingsStore& store);
};

} // namespace qv
