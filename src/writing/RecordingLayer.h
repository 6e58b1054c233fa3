#pragma once
// The files of a recording package, by layer. Written in messages by the case name.

#include <string_view>

namespace qv {

enum class RecordingLayer { screen, camera, audio, metadata };

constexpr std::string_view caseName(RecordingLayer layer)
{
    switch (layer) {
    case RecordingLayer::screen:
        return "screen";
    case RecordingLayer::camera:
        return "camera";
    case RecordingLayer::audio:
        return "audio";
    case RecordingLayer::metadata:
        return "metadata";
    }
    return {};
}

} // namespace qv
