#pragma once
// A video frame in planar 4:2:0 (BT.709, limited range), ready for an encoder: what a colour
// converter makes from a composed BGRA picture off the writer's thread. Immutable once made;
// shared between threads by pointer. Its FFmpeg frame is visible only inside the platform layer.

#include <memory>
#include <utility>

struct AVFrame;

namespace qv::platform {

class YuvFrame {
public:
    ~YuvFrame();
    YuvFrame(const YuvFrame&) = delete;
    YuvFrame& operator=(const YuvFrame&) = delete;

    int width() const;
    int height() const;
    // Plane 0 is luma, 1 and 2 the half-size chroma planes.
    const unsigned char* plane(int index) const;
    int stride(int index) const;

    // Inside the platform layer. `memory` is what the planes' buffers come from (a pool), held
    // until the frame has given them back.
    const AVFrame* frame() const { return m_frame; }
    static std::shared_ptr<YuvFrame> adopt(AVFrame* frame, std::shared_ptr<const void> memory = {});

private:
    YuvFrame(AVFrame* frame, std::shared_ptr<const void> memory)
        : m_memory(std::move(memory))
        , m_frame(frame)
    {
    }
    std::shared_ptr<const void> m_memory; // destroyed after the frame
    AVFrame* m_frame = nullptr;
};

} // namespace qv::platform
