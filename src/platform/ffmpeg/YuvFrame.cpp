/*
 * Owns one AVFrame and answers for its size and planes, with 0 or null for a null frame or an
 * index outside 0 to 2.
 */
#include "platform/ffmpeg/YuvFrame.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace qv::platform {

YuvFrame::~YuvFrame()
{
    // Runs before m_memory is released, so the planes' buffers still have their pool to return to.
    av_frame_free(&m_frame);
}

std::shared_ptr<YuvFrame> YuvFrame::adopt(AVFrame* frame, std::shared_ptr<const void> memory)
{
    return std::shared_ptr<YuvFrame>(new YuvFrame(frame, std::move(memory)));
}

int YuvFrame::width() const
{
    return m_frame ? m_frame->width : 0;
}

int YuvFrame::height() const
{
    return m_frame ? m_frame->height : 0;
}

const unsigned char* YuvFrame::plane(int index) const
{
    return m_frame && index >= 0 && index < 3 ? m_frame->data[index] : nullptr;
}

int YuvFrame::stride(int index) const
{
    return m_frame && index >= 0 && index < 3 ? m_frame->linesize[index] : 0;
}

} // namespace qv::platform
