#pragma once
// The facts of a recording that a recording package's manifest carries. A plain value: any
// thread.

#include "platform/core/Geometry.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace qv {

struct PackageConfiguration {
    bool hasAlphaChannel = false;
    bool hasSeparateLayers = true;
    platform::Size resolution; // pixels of the screen stream
    std::int64_t frameRate = 0;
    double duration = 0; // seconds
    // Origin of the captured area in screen coordinates; absent without a capture rectangle.
    std::optional<platform::Point> contentOrigin;

    PackageConfiguration() = default;
    PackageConfiguration(bool hasAlphaChannel_, bool hasSeparateLayers_, platform::Size resolution_,
        std::int64_t frameRate_, double duration_, std::optional<platform::Point> contentOrigin_)
        : hasAlphaChannel(hasAlphaChannel_)
        , hasSeparateLayers(hasSeparateLayers_)
        , resolution(resolution_)
        , frameRate(frameRate_)
        , duration(duration_)
        , contentOrigin(contentOrigin_)
    {
    }

    bool operator==(const PackageConfiguration&) const = default;
};

void to_json(nlohmann::json& json, const PackageConfiguration& configuration);
void from_json(const nlohmann::json& json, PackageConfiguration& configuration);

} // namespace qv
