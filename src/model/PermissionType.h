#pragma once
// The privacy permission a permissionDenied recording error is about. Plain value, any thread.

#include <string_view>

namespace qv {

enum class PermissionType { screenRecording, microphone, camera };

constexpr std::string_view displayName(PermissionType type)
{
    switch (type) {
    case PermissionType::screenRecording:
        return "Screen Recording";
    case PermissionType::microphone:
        return "Microphone";
    case PermissionType::camera:
        return "Camera";
    }
    return {};
}

// The section of the desktop's privacy settings where the permission is granted. Only a label
// inside the recovery suggestion; nothing opens it.
constexpr std::string_view settingsPath(PermissionType type)
{
    return displayName(type);
}

} // namespace qv
