#pragma once
// The manifest of a recording package: the package folder, the screen, camera, audio and
// metadata files inside it, when it was created and the facts of the recording. Locations are
// written as file URLs and the creation time as seconds since 1 January 2001 00:00:00 UTC; the
// text is pretty-printed with sorted keys; "version" is written as "1.0" and never read back.
// A plain value: any thread.

#include "model/PackageConfiguration.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct RecordingPackage {
    static constexpr std::string_view kVersion = "1.0";
    static constexpr std::size_t kMaxFileBytes = std::size_t(1) << 20;

    std::filesystem::path packageURL;
    std::filesystem::path screenVideoURL;
    std::optional<std::filesystem::path> cameraVideoURL;
    std::filesystem::path audioURL;
    std::filesystem::path metadataURL;
    std::chrono::system_clock::time_point createdAt;
    PackageConfiguration configuration;

    RecordingPackage() = default;
    RecordingPackage(std::filesystem::path packageURL_, std::filesystem::path screenVideoURL_,
        std::optional<std::filesystem::path> cameraVideoURL_, std::filesystem::path audioURL_,
        std::filesystem::path metadataURL_, std::chrono::system_clock::time_point createdAt_,
        PackageConfiguration configuration_);

    std::string_view version() const { return kVersion; }

    // The manifest's text. A value that is infinite or not a number fails with ModelJsonError
    // naming the field, before anything could be written.
    std::string encodedJson(const std::string& fileName = ".package.json") const;
    // Reads a manifest's text; malformed input fails with ModelJsonError naming file and field.
    static RecordingPackage decode(std::string_view text, const std::string& fileName);
    static RecordingPackage readFile(const std::filesystem::path& file);

    // A package "Recording-2025-11-01-14-30-45" in the temporary folder, created now, with
    // alpha channel and separate layers, 1920 by 1080 at 60 frames per second, 120.5 s long.
    static RecordingPackage sample();

    bool operator==(const RecordingPackage&) const = default;
};

void to_json(nlohmann::json& json, const RecordingPackage& package);
void from_json(const nlohmann::json& json, RecordingPackage& package);

} // namespace qv
