/*
 * Turns the stored settings into one RecordingConfiguration. build() takes the folder from
 * outputFolder(), reads the remaining values through small typed helpers, and maps stored numbers
 * and strings to enums with functions that accept any input and end in a default case. When
 * fixedStart is given, the cursor highlight, countdown, auto-stop and sleep settings are not
 * consulted at all.
 */
#include "ui/pickers/PickerConfiguration.h"

#include "platform/desktop/XdgPaths.h"
#include "services/RecordingConfigurationLoader.h"

#include <system_error>

namespace qv::ui {
namespace {

// Stored 2 gives high and 1 gives normal; anything else, such as 0, 3 or a negative number, gives
// low. The fallback build() passes is 1, hence normal.
ResolutionMode resolutionFrom(int stored)
{
    if (stored == 2)
        return ResolutionMode::high;
    return stored == 1 ? ResolutionMode::normal : ResolutionMode::low;
}

// Compares exactly, without rounding to the nearest step: 1.0 is high, 0.7 is medium, and any
// other number, 0.8 included, is low.
VideoQuality qualityFrom(double stored)
{
    if (stored == 1.0)
        return VideoQuality::high;
    return stored == 0.7 ? VideoQuality::medium : VideoQuality::low;
}

BackgroundType backgroundFrom(const QString& stored)
{
    if (stored == QLatin1String("black"))
        return BackgroundType::black;
    if (stored == QLatin1String("white"))
        return BackgroundType::white;
    if (stored == QLatin1String("gray"))
        return BackgroundType::gray;
    // Unknown names end here as well, so a misspelt setting behaves like "wallpaper".
    return BackgroundType::wallpaper;
}

} // namespace

std::filesystem::path PickerConfiguration::outputFolder(const platform::SettingsStore& settings)
{
    // A stored path is returned as it is, without being created or checked; only the default
    // folder below is created.
    const QString stored = settings.stringValue(QStringLiteral("outputDirectory"));
    if (!stored.isEmpty())
        return std::filesystem::path(stored.toStdString());
    std::filesystem::path folder = platform::XdgPaths::documentsDir() / "Recordings";
    std::error_code ignored;
    // The error_code overload reports failure through its argument instead of throwing, and an
    // existing folder is not an error.
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

RecordingConfiguration PickerConfiguration::build(RecordingMode mode,
    const std::optional<FixedStartOptions>& fixedStart, const platform::SettingsStore& settings)
{
    RecordingConfiguration configuration(std::move(mode), outputFolder(settings));
    auto text = [&](const char* key, const char* fallback) {
        return settings.stringValue(QLatin1String(key), QLatin1String(fallback));
    };
    auto flag = [&](const char* key, bool fallback) {
        return settings.boolValue(QLatin1String(key), fallback);
    };
    auto number = [&](const char* key, int fallback) {
        return settings.intValue(QLatin1String(key), fallback);
    };

    configuration.resolution = resolutionFrom(number("resolution", 1));
    configuration.videoQuality
        = qualityFrom(settings.doubleValue(QStringLiteral("videoQuality"), 1.0));
    configuration.backgroundColor = backgroundFrom(text("backgroundColor", "wallpaper"));
    configuration.frameRate = number("frameRate", 60);
    // "videoEncoder", not the settings window's "encoder".
    configuration.encoder = text("videoEncoder", "h265") == QLatin1String("h265")
        ? VideoEncoder::h265
        : VideoEncoder::h264;
    // Only the exact, case-sensitive "mov" selects that format; any other stored text gives mp4.
    // The encoder above follows the same pattern with "h265".
    configuration.outputFormat = text("outputFormat", "mov") == QLatin1String("mov")
        ? OutputFormat::mov
        : OutputFormat::mp4;
    configuration.showCursor = flag("showCursor", false);
    configuration.highlightCursor = fixedStart ? false : flag("highlightCursor", false);
    configuration.recordSystemAudio = flag("recordSystemAudio", true);
    configuration.recordMicrophone = flag("recordMicrophone", false);
    // The device name is looked up only while its recording switch is on; otherwise the field
    // keeps what the constructor gave it. The camera below is handled alike.
    if (configuration.recordMicrophone)
        configuration.microphoneDevice = text("microphoneDevice", "default").toStdString();
    configuration.recordCamera = flag("recordCamera", false);
    if (configuration.recordCamera)
        configuration.cameraDevice = text("cameraDevice", "default").toStdString();
    configuration.enableAEC = flag("enableAEC", false);
    configuration.separateAudioTracks = false;
    configuration.countdown = fixedStart ? 0 : number("countdown", 0);
    configuration.autoStopMinutes
        = fixedStart ? fixedStart->autoStopMinutes : number("autoStopMinutes", 0);
    configuration.preventSleep = fixedStart ? true : flag("preventSleep", true);
    RecordingConfigurationLoader().loadStudioConfiguration(configuration);
    return configuration;
}

} // namespace qv::ui
