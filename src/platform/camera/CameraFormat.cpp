/*
 * Builds the one-line text of a format for messages; %g drops trailing zeros, so 30.0 prints as
 * "30" and 29.97 as "29.97".
 */
#include "platform/camera/CameraFormat.h"

#include <cstdio>

namespace qv::platform {

std::string CameraFormat::description() const
{
    const char* name = pixelFormat == CameraPixelFormat::mjpeg ? "MJPEG"
        : pixelFormat == CameraPixelFormat::yuyv               ? "YUYV"
                                                               : "unsupported";
    char text[96];
    std::snprintf(text, sizeof text, "%s %dx%d @ %g fps", name, width, height, frameRate);
    return text;
}

} // namespace qv::platform
