/*
 * Reads and writes the studio options in the settings store, with defaults for the numbers, the
 * cursor style and the cursor effects. Nothing is cached here, so each getter asks the store
 * again. Setters write what they are given; sizes and times are checked on reading, in
 * positiveOr(). loadStudioConfiguration() gathers one configuration, taking the cursor part from
 * the getters here and the switches and zoom values from separate keys.
 */
#include "services/StudioSettings.h"

#include "model/Constants.h"
#include "model/CursorStyle.h"

#include <cmath>

namespace qv {

namespace {

QString key(std::string_view name)
{
    return QString::fromUtf8(name.data(), name.size());
}

} // namespace

double StudioSettings::positiveOr(const char* name, double fallback) const
{
    // "nan" and "inf" read as numbers; neither is a usable size or time.
    const double stored = m_store.doubleValue(name, 0.0);
    // A stored 0 takes the fallback too, so 0 cannot be kept as a setting: after
    // setStudioZoomLevel(0), studioZoomLevel() gives 2.0.
    return stored > 0 && std::isfinite(stored) ? stored : fallback;
}

bool StudioSettings::studioAlphaChannelEnabled() const
{
    return m_store.boolValue("studioAlphaChannel");
}
void StudioSettings::setStudioAlphaChannel(bool enabled)
{
    m_store.setValue("studioAlphaChannel", enabled);
}
bool StudioSettings::studioSeparateLayersEnabled() const
{
    return m_store.boolValue("studioSeparateLayers");
}
void StudioSettings::setStudioSeparateLayers(bool enabled)
{
    m_store.setValue("studioSeparateLayers", enabled);
}
bool StudioSettings::studioClickToZoomEnabled() const
{
    return m_store.boolValue("studioClickToZoom");
}
void StudioSettings::setStudioClickToZoom(bool enabled)
{
    m_store.setValue("studioClickToZoom", enabled);
}

double StudioSettings::studioZoomLevel() const
{
    return positiveOr("studioZoomLevel", 2.0);
}
void StudioSettings::setStudioZoomLevel(double level)
{
    m_store.setValue("studioZoomLevel", level);
}
double StudioSettings::studioZoomDuration() const
{
    return positiveOr("studioZoomDuration", 0.5);
}
void StudioSettings::setStudioZoomDuration(double seconds)
{
    m_store.setValue("studioZoomDuration", seconds);
}
double StudioSettings::studioClickThreshold() const
{
    return positiveOr("studioClickThreshold", 0.5);
}
void StudioSettings::setStudioClickThreshold(double seconds)
{
    m_store.setValue("studioClickThreshold", seconds);
}

std::string StudioSettings::studioCursorStyle() const
{
    // Returned as stored, even if it names no known style; loadStudioConfiguration() does the
    // mapping to a CursorStyle.
    return m_store.stringValue("studioCursorStyle", "circle").toStdString();
}
void StudioSettings::setStudioCursorStyle(const std::string& style)
{
    m_store.setValue("studioCursorStyle", QString::fromStdString(style));
}

double StudioSettings::studioCursorSize() const
{
    return positiveOr("studioCursorSize", 24.0);
}
void StudioSettings::setStudioCursorSize(double size)
{
    m_store.setValue("studioCursorSize", size);
}

// These three default to on, so only a stored Boolean may turn them off.
bool StudioSettings::studioCursorAnimationsEnabled() const
{
    return m_store.strictBool("studioCursorAnimations").value_or(true);
}
void StudioSettings::setStudioCursorAnimations(bool enabled)
{
    m_store.setValue("studioCursorAnimations", enabled);
}
bool StudioSettings::studioScaleAnimationEnabled() const
{
    return m_store.strictBool("studioScaleAnimation").value_or(true);
}
void StudioSettings::setStudioScaleAnimation(bool enabled)
{
    m_store.setValue("studioScaleAnimation", enabled);
}
bool StudioSettings::studioRippleEffectEnabled() const
{
    return m_store.strictBool("studioRippleEffect").value_or(true);
}
void StudioSettings::setStudioRippleEffect(bool enabled)
{
    m_store.setValue("studioRippleEffect", enabled);
}

StudioRecordingConfiguration StudioSettings::loadStudioConfiguration() const
{
    namespace Key = Constants::UserDefaultsKey;
    // The result is a full configuration even with all three switches off, a case in which
    // RecordingConfigurationLoader removes its studioConfig.
    StudioRecordingConfiguration configuration;
    configuration.enableAlphaChannel = m_store.boolValue(key(Key::enableAlphaChannel));
    configuration.enableSeparateLayers = m_store.boolValue(key(Key::enableSeparateLayers));
    configuration.enableClickToZoom = m_store.boolValue(key(Key::enableClickToZoom));
    // These keys have no studio prefix, so setStudioZoomLevel() and its siblings do not change
    // them. The fallbacks repeat those of studioZoomLevel(), studioZoomDuration() and
    // studioClickThreshold(), and must be changed together to stay equal. The values are read
    // whether or not click-to-zoom is on.
    configuration.zoomLevel = positiveOr("zoomLevel", 2.0);
    configuration.zoomDuration = positiveOr("zoomDuration", 0.5);
    configuration.clickThreshold = positiveOr("clickThreshold", 0.5);
    // A name that matches no style ends as circle instead of failing the load.
    configuration.cursorStyle
        = cursorStyleFromRawValue(studioCursorStyle()).value_or(CursorStyle::circle);
    // Goes through the getter and its check, so a stored -5 arrives as 24.
    configuration.cursorSize = studioCursorSize();
    configuration.enableCursorAnimations = studioCursorAnimationsEnabled();
    configuration.enableScaleAnimation = studioScaleAnimationEnabled();
    configuration.enableRippleEffect = studioRippleEffectEnabled();
    return configuration;
}

} // namespace qv
