/*
 * Turns stored studio switches and zoom values into the optional studio part of a recording
 * configuration. The three switches decide first: if all are off the part is removed, otherwise a
 * new one is built from defaults, filled, put in place and then listed on the console. No other
 * part of the configuration is touched.
 */
#include "services/RecordingConfigurationLoader.h"

#include "model/Constants.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"

#include <cmath>
#include <string>

namespace qv {

namespace {

QString key(std::string_view name)
{
    // A string_view need not end in a null byte, so the length is passed along.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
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
        // Clears what an earlier load left, so an empty studioConfig means that no studio feature
        // is on.
        configuration.studioConfig.reset();
        return;
    }

    // Starts from the defaults, not from the previous studioConfig, so old zoom values do not
    // carry over.
    StudioRecordingConfiguration config;
    config.enableClickToZoom = clickToZoom;
    config.enableSeparateLayers = separateLayers;
    config.enableAlphaChannel = alphaChannel;
    if (clickToZoom) {
        // A missing or unreadable value reads 0 and, like any value not above 0 and any infinite
        // one, keeps the default.
        auto positive = [&](std::string_view name, double& field) {
            // A stored 3 replaces the default, while -1 or NaN fails the comparison with 0 and
            // leaves it.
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
        platform::consoleLine(
            "   Zoom Level: " + platform::shortestDecimal(config.zoomLevel) + "x");
        platform::consoleLine(
            "   Zoom Duration: " + platform::shortestDecimal(config.zoomDuration) + "s");
        platform::consoleLine(
            "   Click Threshold: " + platform::shortestDecimal(config.clickThreshold) + "s");
    }
}

} // namespace qv
