#pragma once
// Which of a camera's formats a recording uses: the largest picture the camera delivers at
// 30 frames per second or more, at the lowest such rate (30 where it is offered); between
// formats of equal size and rate, YUYV (no decoding, no compression artefacts) before MJPEG.
// When nothing reaches 30 fps: the fastest format, the largest among equally fast ones.
// Formats we can't convert are never chosen; none when nothing is left.

#include "platform/camera/CameraFormat.h"

#include <optional>
#include <vector>

namespace qv::platform {

std::optional<CameraFormat> chooseCameraFormat(const std::vector<CameraFormat>& formats);

} // namespace qv::platform
