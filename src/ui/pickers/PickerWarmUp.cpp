/*
 * Reads the camera settings from the shared store and passes them to the coordinator, once when a
 * picker is shown and again on each observed change.
 */
#include "ui/pickers/PickerWarmUp.h"

#include "platform/desktop/SettingsStore.h"

namespace qv::ui {
namespace {

std::string cameraDevice()
{
    return platform::SettingsStore::shared()
        .stringValue(QStringLiteral("cameraDevice"), QStringLiteral("default"))
        .toStdString();
}

bool recordCamera()
{
    return platform::SettingsStore::shared().boolValue(QStringLiteral("recordCamera"), false);
}

} // namespace

void PickerWarmUp::onShown(const PickerServices& services)
{
    services.coordinator->prewarmShareableContent();
    services.panel->prewarmPanel();
    if (recordCamera())
        services.coordinator->prewarmCamera(cameraDevice());
}

void PickerWarmUp::followCameraSettings(QObject* context, const PickerServices& services)
{
    auto& settings = platform::SettingsStore::shared();
    // The lambda copies services, so its shared pointers keep the coordinator alive for as long as
    // the observer exists.
    settings.observe(QStringLiteral("recordCamera"), context, [services](const QVariant& value) {
        if (value.toBool())
            services.coordinator->prewarmCamera(cameraDevice());
        else
            services.coordinator->stopPrewarmedCamera();
    });
    // A new device matters only while the camera is switched on; otherwise nothing is warmed here,
    // and the observer above reads the stored name when "recordCamera" turns on.
    settings.observe(QStringLiteral("cameraDevice"), context, [services](const QVariant& value) {
        if (recordCamera())
            services.coordinator->prewarmCamera(value.toString().toStdString());
    });
}

} // namespace qv::ui
