#pragma once
// Numbers and times as the studio editor shows and logs them. Pure: any thread.

#include <string>

namespace qv::ui::studioText {

// The shortest decimal that reads back as the same double, whole numbers with ".0" (12.5, 3.0).
std::string seconds(double value);
// Minutes without padding and two-digit seconds, truncated toward zero ("1:05", 3600 ->
// "60:00"); "0:00" for a value that is no finite number or does not fit.
std::string formatTime(double seconds);

} // namespace qv::ui::studioText
