/*
 * Passes each call on to one FrameConverter, whose output size and BGRA format are fixed at
 * construction.
 */
#include "platform/writer/PixelBufferScaler.h"

#include "platform/writer/FrameConverter.h"

namespace qv::platform {

PixelBufferScaler::PixelBufferScaler(int width, int height)
    : m_converter(std::make_unique<FrameConverter>(width, height, AV_PIX_FMT_BGRA))
{
}

// Defined here because deleting the converter needs its complete type.
PixelBufferScaler::~PixelBufferScaler() = default;

void PixelBufferScaler::scaleInto(
    const PixelBuffer& source, int x, int y, int regionWidth, int regionHeight, PixelBuffer& target)
{
    m_converter->scaleInto(source, x, y, regionWidth, regionHeight, target);
}

} // namespace qv::platform
