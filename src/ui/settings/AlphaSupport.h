#pragma once
// What the alpha check answers: whether a recording here takes an alpha channel (HEVC with
// alpha can be encoded), and the alpha codecs this machine can encode, in case order. A plain
// value; any thread.

#include "writing/AlphaVideoCodec.h"

#include <vector>

namespace qv::ui {

struct AlphaSupport {
    bool isAlphaChannelSupported = false;
    std::vector<AlphaVideoCodec> supportedAlphaCodecs;
};

} // namespace qv::ui
