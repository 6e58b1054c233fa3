#pragma once
// The metadata file kept beside every recording: its length, picture size and frame rate, the
// zoom events, keyframes and segments, camera keyframes, clicks and cursor samples, and once
// the editor has chosen one, the background. The text is pretty-printed with sorted keys;
// "version" is always written as "1.0" and never read back; every list is required on reading
// and one bad element fails the whole file. A plain value: any thread.

#include "model/BackgroundSettings.h"
#include "model/CameraKeyframe.h"
#include "model/CursorClick.h"
#include "model/CursorPosition.h"
#include "model/ZoomEvent.h"
#include "model/ZoomKeyframe.h"
#include "model/ZoomSegment.h"
#include "platform/core/Geometry.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct RecordingMetadata {
    static constexpr std::string_view kVersion = "1.0";
    // A file larger than this is refused unread (an hour of cursor samples is about 15 MB).
    static constexpr std::size_t kMaxFileBytes = std::size_t(256) << 20;

    double duration = 0; // seconds; 0 until the recording has ended
    platform::Size resolution; // pixels of the screen stream; 0 by 0 without one
    std::int64_t frameRate = 0;
    std::vector<ZoomEvent> zoomEvents;
    std::vector<ZoomKeyframe> zoomKeyframes;
    std::vector<ZoomSegment> zoomSegments;
    std::vector<CameraKeyframe> cameraPositions;
    std::vector<CursorClick> cursorClicks;
    std::vector<CursorPosition> cursorPositions;
    std::optional<BackgroundSettings> backgroundSettings;

    RecordingMetadata() = default;
    RecordingMetadata(double duration_, platform::Size resolution_, std::int64_t frameRate_,
        std::vector<ZoomEvent> zoomEvents_ = {}, std::vector<ZoomKeyframe> zoomKeyframes_ = {},
        std::vector<ZoomSegment> zoomSegments_ = {},
        std::vector<CameraKeyframe> cameraPositions_ = {},
        std::vector<CursorClick> cursorClicks_ = {},
        std::vector<CursorPosition> cursorPositions_ = {},
        std::optional<BackgroundSettings> backgroundSettings_ = std::nullopt);

    std::string_view version() const { return kVersion; }

    // The file's text. A value that is infinite or not a number fails with ModelJsonError naming
    // the field, before anything could be written.
    std::string encodedJson(const std::string& fileName = ".metadata.json") const;
    // Reads the file's text; malformed input fails with ModelJsonError naming the file and field.
    static RecordingMetadata decode(std::string_view text, const std::string& fileName);
    static RecordingMetadata readFile(const std::filesystem::path& file);

    // A fixed recording of two minutes with two zoom events, two camera keyframes, one click and
    // a gradient background; new identifiers on every call.
    static RecordingMetadata sample();
    // Writes the sample to JSON, reads it back and prints on the console whether they agree.
    // Never throws.
    static void testJSONSerialization();

    bool operator==(const RecordingMetadata&) const = default;
};

void to_json(nlohmann::json& json, const RecordingMetadata& metadata);
void from_json(const nlohmann::json& json, RecordingMetadata& metadata);

} // namespace qv
