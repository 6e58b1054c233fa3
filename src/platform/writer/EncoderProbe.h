#pragma once
// Which video encoder a recording really uses, and whether it opens for a frame size.
// VA-API (h264_vaapi, hevc_vaapi) is chosen when a render node opens and a trial open of the
// encoder succeeds; otherwise the software encoders (libx264, libx265, prores_ks) with presets
// that keep up with live capture. Stateless; any thread.

#include "platform/writer/AssetWriterSettings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

struct VideoEncoderChoice {
    std::string encoderName; // FFmpeg encoder name, e.g. "libx264"
    std::optional<std::filesystem::path> renderNode; // set for VA-API encoders
    bool operator==(const VideoEncoderChoice&) const = default;
};

class EncoderProbe {
public:
    // The render nodes tried for VA-API, in order (/dev/dri/renderD128 and up).
    static std::vector<std::filesystem::path> defaultRenderNodes();

    // The encoder a track with these settings gets. None when no encoder here can write the
    // codec at that size (e.g. HEVC with alpha on an FFmpeg without an alpha HEVC encoder).
    static std::optional<VideoEncoderChoice> chooseVideoEncoder(const VideoTrackSettings& settings,
        const std::vector<std::filesystem::path>& renderNodes = defaultRenderNodes());

    // Whether a recording of this codec and size can be encoded here: the chosen encoder
    // opens for it. Never throws.
    static bool canEncode(VideoCodecType codec, int width, int height, int frameRate = 30,
        const std::vector<std::filesystem::path>& renderNodes = defaultRenderNodes());

    // Whether an encoder that can write HEVC with an alpha plane is present.
    static bool hasHEVCWithAlphaEncoder();
    // Makes hasHEVCWithAlphaEncoder() give `answer` instead of asking FFmpeg, so that what is
    // built on the answer can be tried on a machine either way; none asks FFmpeg again. The
    // encoder choice itself is not affected.
    static void overrideHEVCWithAlphaAnswer(std::optional<bool> answer);

    // Whether the encoder for an audio codec is present.
    static bool hasAudioEncoder(AudioCodecType codec);
};

} // namespace qv::platform
