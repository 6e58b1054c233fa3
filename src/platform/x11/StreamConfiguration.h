#pragma once
// The settings of one capture stream: output size, frame pacing, cursor, background, the part of
// the content to capture and whether system audio comes along. A plain value; the stream copies
// it when it starts or is updated.

#include "platform/core/Geometry.h"
#include "platform/core/MediaTime.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qv::platform {

struct StreamConfiguration {
    struct Color {
        double red = 0, green = 0, blue = 0, alpha = 1; // 0...1, sRGB
        bool operator==(const Color&) const = default;
    };
    static constexpr uint32_t kPixelFormatBGRA = 0x42475241; // 'BGRA'

    int width = 0; // output size in pixels; 0 takes the content's size
    int height = 0;
    // Window captures: fit the window into the output size, keeping its aspect.
    bool scalesToFit = false;
    bool showsCursor = true;
    // Fills what no captured window covers. None: the desktop picture shows there.
    std::optional<Color> backgroundColor;
    uint32_t pixelFormat = kPixelFormatBGRA;
    std::string colorSpaceName = "sRGB";
    MediaTime minimumFrameInterval { 1, 60 };
    // Only this part of the content, in the display's own top-left coordinates; a zero
    // rectangle captures all of it.
    Rect sourceRect;
    bool capturesAudio = false;
    int sampleRate = 48000;
    int channelCount = 2;

    bool operator==(const StreamConfiguration&) const = default;
};

} // namespace qv::platform
