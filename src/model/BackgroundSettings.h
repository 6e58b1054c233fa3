#pragma once
// The backdrop of an edited export: a gradient, a solid colour or an image, with an opacity. The
// fields are independent: `type` names the one in force, the others may be kept alongside. A
// plain value: any thread.

#include "model/CodableColor.h"
#include "model/GradientSettings.h"
#include "model/StudioBackgroundType.h"
#include "model/Url.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace qv {

struct BackgroundSettings {
    StudioBackgroundType type = StudioBackgroundType::gradient;
    std::optional<GradientSettings> gradient;
    std::optional<CodableColor> color;
    // Any URL, kept as it was read; only a readable local file is drawn.
    std::optional<Url> imageURL;
    double opacity = 1.0;

    BackgroundSettings() = default;
    explicit BackgroundSettings(StudioBackgroundType type_,
        const std::optional<GradientSettings>& gradient_ = {},
        const std::optional<CodableColor>& color_ = {}, const std::optional<Url>& imageURL_ = {},
        double opacity_ = 1.0)
        : type(type_)
        , gradient(gradient_)
        , color(color_)
        , imageURL(imageURL_)
        , opacity(opacity_)
    {
    }

    bool operator==(const BackgroundSettings&) const = default;
};

// "type" and "opacity" are required; "gradient", "color" and "imageURL" are written only when
// present and read as absent when missing or null.
void to_json(nlohmann::json& json, const BackgroundSettings& background);
void from_json(const nlohmann::json& json, BackgroundSettings& background);

} // namespace qv
