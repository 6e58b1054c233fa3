#include "recording/ZoomRenderer.h"

namespace qv {

void ZoomRenderer::setCaptureFrame(platform::Size size, platform::Point origin)
{
    m_captureFrame = platform::Rect(origin.x, origin.y, size.width, size.height);
}

} // namespace qv
