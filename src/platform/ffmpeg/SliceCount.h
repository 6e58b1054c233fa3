#pragma once
// Internal to the platform layer: how many slices an H.264 picture is coded in, read from its
// packet's NAL units. A picture in several slices decodes on several threads at once, which a
// single picture wanted now (a click on the timeline) gains from more than from frame threads.
// Thread: any.

extern "C" {
struct AVCodecParameters;
struct AVPacket;
}

namespace qv::platform {

// The coded slices in `packet`; 0 when the stream is not H.264 or the packet cannot be read.
int h264SliceCount(const AVCodecParameters& parameters, const AVPacket& packet);

} // namespace qv::platform
