/*
 * Builds the colour from three stored numbers; a missing component becomes 0 before the clamp, and
 * a stored 1.7 gives 1.0.
 */
#include "services/CursorRippleColor.h"

#include "platform/desktop/SettingsStore.h"

#include <algorithm>

namespace qv {

CodableColor CursorRippleColor::stored(platform::SettingsStore& store)
{
    const auto component = [&store](const char* key) {
        return std::clamp(store.strictDouble(QLatin1String(key)).value_or(0.0), 0.0, 1.0);
    };
    return CodableColor(component(kRedKey), component(kGreenKey), component(kBlueKey), kOpacity);
}

} // namespace qv
