#include "services/RecordingConfigurationLoader.h"

#include "model/Constants.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"

#include <charconv>
#include <cmath>
#include <string>

namespace qv {

namespace {

QString key(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// A double as the console shows numbers: shortest round-trip text, always with a fraction or
// an exponent (2.0, 3.5, 1e-05).
std::string formatDouble(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    double magnitude = std::abs(value);
    bool scientific = magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16);
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
        scientific ? std::chars_format::scientific : std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

void RecordingConfigurationLoader::loadStudioConfiguration(
    RecordingConfiguration& configuration) const
{
    namespace K = Constants::UserDefaultsKey;
    const bool clickToZoom = m_store.boolValue(key(K::enableClickToZoom));
    const bool separateLayers = m_store.boolValue(key(K::enableSeparateLayers));
    const bool alphaChannel = m_store.boolValue(key(K::enableAlphaChannel));

    if (!clickToZoom && !separateLayers && !alphaChannel) {
        configuration.studioConfig.reset();
        return;
    }

    StudioRecordingConfiguration config;
    config.enableClickToZoom = clickToZoom;
    config.enableSeparateLayers = separateLayers;
    config.enableAlphaChannel = alphaChannel;
    if (clickToZoom) {
        // A missing or unreadable value reads 0 and, like any value not above 0 and any infinite
        // one, keeps the default.
        auto positive = [&](std::string_view name, double& field) {
            double stored = m_store.doubleValue(key(name));
            if (stored > 0 && std::isfinite(stored))
                field = stored;
        };
        positive(K::zoomLevel, config.zoomLevel);
        positive(K::zoomDuration, config.zoomDuration);
        positive(K::clickThreshold, config.clickThreshold);
    }
    configuration.studioConfig = config;

    platform::consoleLine("📋 Loaded Studio configuration:");
    platform::consoleLine(std::string("   Click-to-Zoom: ") + platform::boolText(clickToZoom));
    platform::consoleLine(std::string("   Separate Layers: ") + platform::boolText(separateLayers));
    platform::consoleLine(std::string("   Alpha Channel: ") + platform::boolText(alphaChannel));
    if (clickToZoom) {
        platform::consoleLine("   Zoom Level: " + formatDouble(config.zoomLevel) + "x");
        platform::consoleLine("   Zoom Duration: " + formatDouble(config.zoomDuration) + "s");
        platform::consoleLine("   Click Threshold: " + formatDouble(config.clickThreshold) + "s");
    }
}

} // namespace qv
