#pragma once
// What the alpha check answers: whether this machine can record with an alpha channel at all,
// and the alpha codecs it can encode, in case order. A plain value; any thread.

#include "writing/AlphaVideoCodec.h"

#include <vector>

namespace qv::ui {

struct AlphaSupport {
    bool isAlphaChannelSupported = false;
    std::vector<AlphaVideoCodec> supportedAlphaCodecs;
};

} // namespace qv::ui
