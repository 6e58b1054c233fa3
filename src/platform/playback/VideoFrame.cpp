#include "platform/playback/VideoFrame.h"

namespace qv::platform {

QImage VideoFrame::image() const
{
    if (!pixels || pixels->isEmpty())
        return {};
    // The image keeps the pixels alive through a copy of the shared pointer.
    auto* keep = new std::shared_ptr<const PixelBuffer>(pixels);
    return QImage(
        pixels->data(), pixels->width(), pixels->height(), pixels->stride(), QImage::Format_ARGB32,
        [](void* info) { delete static_cast<std::shared_ptr<const PixelBuffer>*>(info); }, keep);
}

} // namespace qv::platform
