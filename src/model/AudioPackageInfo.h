#pragma once
// The record "info.json" inside an audio-only package: how the two track files are encoded,
// whether a mixed export should be MP3, and the volume of each track. Written by the audio-only
// recorder and again by the audio package player; a plain value, any thread.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

struct AudioPackageInfo {
    std::string format = "m4a"; // container and extension of the track files
    std::string encoder = "aac";
    bool exportMP3 = false;
    float sysVol = 1.0f; // volume factor of the system-audio track
    float micVol = 1.0f; // volume factor of the microphone track

    bool operator==(const AudioPackageInfo&) const = default;

    // The compact JSON text of the file. Throws ModelJsonError for a volume that is not a
    // finite number, which JSON cannot hold.
    std::string encode() const;
    // Reads the file's text: all five members are required, others are ignored. Throws
    // ModelJsonError naming the file and the field on any fault.
    static AudioPackageInfo decode(std::string_view text);

    // Far above any real record; a larger file is refused before parsing.
    static constexpr std::size_t kMaxFileBytes = 1 << 20;
};

void to_json(nlohmann::json& json, const AudioPackageInfo& info);
void from_json(const nlohmann::json& json, AudioPackageInfo& info);

} // namespace qv
