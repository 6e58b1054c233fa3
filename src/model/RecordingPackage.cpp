/*
 * Turns a recording package and its nested configuration into manifest JSON and back. encodedJson
 * hands the package to encodeDocument and prints the result as text; readFile loads a file's text
 * and passes it to decode, which rebuilds the package. Each key is spelled once in a to_json and
 * once in the matching from_json, so the two must change together or manifests already written
 * stop loading.
 */
#include "model/RecordingPackage.h"

#include "model/ModelJson.h"

namespace qv {

void to_json(nlohmann::json& json, const PackageConfiguration& configuration)
{
    json = nlohmann::json::object();
    json::put(json, "hasAlphaChannel", configuration.hasAlphaChannel);
    json::put(json, "hasSeparateLayers", configuration.hasSeparateLayers);
    json::put(json, "resolution", configuration.resolution);
    json::put(json, "frameRate", configuration.frameRate);
    json::put(json, "duration", configuration.duration);
    // contentOrigin may be empty, so it goes through the optional helper here and in from_json;
    // the other five fields must be present when read.
    json::putOptional(json, "contentOrigin", configuration.contentOrigin);
}

void from_json(const nlohmann::json& json, PackageConfiguration& configuration)
{
    // Checked before any key is looked up. The fields are then assigned one by one, so a failure
    // partway leaves the earlier ones already overwritten.
    json::expectObject(json);
    configuration.hasAlphaChannel = json::required<bool>(json, "hasAlphaChannel");
    configuration.hasSeparateLayers = json::required<bool>(json, "hasSeparateLayers");
    configuration.resolution = json::required<platform::Size>(json, "resolution");
    configuration.frameRate = json::required<std::int64_t>(json, "frameRate");
    configuration.duration = json::required<double>(json, "duration");
    configuration.contentOrigin = json::optional<platform::Point>(json, "contentOrigin");
}

RecordingPackage::RecordingPackage(std::filesystem::path packageURL_,
    std::filesystem::path screenVideoURL_, std::optional<std::filesystem::path> cameraVideoURL_,
    std::filesystem::path audioURL_, std::filesystem::path metadataURL_,
    std::chrono::system_clock::time_point createdAt_, PackageConfiguration configuration_)
    : packageURL(std::move(packageURL_))
    , screenVideoURL(std::move(screenVideoURL_))
    , cameraVideoURL(std::move(cameraVideoURL_))
    , audioURL(std::move(audioURL_))
    , metadataURL(std::move(metadataURL_))
    , createdAt(createdAt_)
    , configuration(configuration_)
{
}

std::string RecordingPackage::encodedJson(const std::string& fileName) const
{
    // Opens no file: fileName is only passed along as a label, and storing the returned text is up
    // to the caller.
    return json::dumpPretty(json::encodeDocument(*this, fileName));
}

RecordingPackage RecordingPackage::decode(std::string_view text, const std::string& fileName)
{
    // The size limit is 1 << 20, that is 1,048,576 bytes.
    return json::decodeDocument<RecordingPackage>(text, fileName, kMaxFileBytes);
}

RecordingPackage RecordingPackage::readFile(const std::filesystem::path& file)
{
    // The same limit goes to the read and to the decode, and the path's text serves as the file
    // name for decoding errors.
    return decode(json::readFile(file, kMaxFileBytes), file.string());
}

RecordingPackage RecordingPackage::sample()
{
    // The error_code overload reports failure instead of throwing, so a missing temporary folder
    // leads to the fallback path below.
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error)
        temporary = "/tmp";
    // Only paths are built; neither the folder nor its files are created. As the creation time is
    // the current one, packages from two calls normally compare unequal.
    std::filesystem::path folder = temporary / "Recording-2025-11-01-14-30-45";
    return RecordingPackage(folder, folder / ".screen.mov", folder / ".camera.mov",
        folder / ".audio.m4a", folder / ".metadata.json", std::chrono::system_clock::now(),
        PackageConfiguration(true, true, { 1920, 1080 }, 60, 120.5, std::nullopt));
}

void to_json(nlohmann::json& json, const RecordingPackage& package)
{
    json = nlohmann::json::object();
    // Comes from the constant, not from anything read, so a manifest decoded with another version
    // is written back as "1.0".
    json::put(json, "version", std::string(package.version()));
    json::put(json, "packageURL", package.packageURL);
    json::put(json, "screenVideoURL", package.screenVideoURL);
    json::putOptional(json, "cameraVideoURL", package.cameraVideoURL);
    json::put(json, "audioURL", package.audioURL);
    json::put(json, "metadataURL", package.metadataURL);
    json::put(json, "createdAt", package.createdAt);
    json::put(json, "configuration", package.configuration);
}

void from_json(const nlohmann::json& json, RecordingPackage& package)
{
    json::expectObject(json);
    // "version" is not read: a record always holds the current version.
    package.packageURL = json::required<std::filesystem::path>(json, "packageURL");
    package.screenVideoURL = json::required<std::filesystem::path>(json, "screenVideoURL");
    package.cameraVideoURL = json::optional<std::filesystem::path>(json, "cameraVideoURL");
    package.audioURL = json::required<std::filesystem::path>(json, "audioURL");
    package.metadataURL = json::required<std::filesystem::path>(json, "metadataURL");
    package.createdAt = json::required<std::chrono::system_clock::time_point>(json, "createdAt");
    package.configuration = json::required<PackageConfiguration>(json, "configuration");
}

} // namespace qv
