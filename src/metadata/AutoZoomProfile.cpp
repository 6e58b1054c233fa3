/*
 * Maps zoom profiles to their raw texts and back by position in one array.
 */
#include "metadata/AutoZoomProfile.h"

#include <array>

namespace qv {

namespace {
// Must keep the enum's order: cinematic has value 2 and reads the third entry.
constexpr std::array<std::string_view, 3> kProfiles { "conservative", "balanced", "cinematic" };
} // namespace

std::string_view rawValue(AutoZoomProfile profile)
{
    return kProfiles[static_cast<std::size_t>(profile)];
}

std::optional<AutoZoomProfile> autoZoomProfileFromRawValue(std::string_view text)
{
    for (std::size_t i = 0; i < kProfiles.size(); ++i)
        if (kProfiles[i] == text)
            return static_cast<AutoZoomProfile>(i);
    return std::nullopt;
}

} // namespace qv
