#pragma once
// What the writer asks of libx264 for a video track, in plain values, so that a benchmark can
// ask the ffmpeg program for the same. Pure: any thread.

#include "platform/writer/AssetWriterSettings.h"

namespace qv::platform {

struct X264Options {
    // The preset for these settings: one that keeps up with live capture when real time.
    static const char* preset(const VideoTrackSettings& settings);
    // Slices a live recording's pictures are coded in: players decode a picture's slices on
    // several threads at once, so a single picture (a seek in the editor) comes sooner.
    static int slices(int height);
};

} // namespace qv::platform
