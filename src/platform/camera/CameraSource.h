#pragma once
// A camera opened in one format and streaming BGRA frames stamped on HostClock. The V4L2
// backend and the synthetic camera both implement it, and the stream hub shares one source
// between every viewer of a device.
//
// Thread: start and stop from one owner thread (the hub's worker). The handlers run on the
// source's own capture thread, one frame at a time; they are never called after stop().

#include "platform/camera/CameraFormat.h"
#include "platform/core/SampleBuffer.h"

#include <functional>
#include <string>

namespace qv::platform {

class CameraSource {
public:
    using FrameHandler = std::function<void(const SampleBufferRef&)>;
    // The device stopped on its own (unplugged, driver error).
    using ErrorHandler = std::function<void(const std::string& message)>;
    // `count` frames were lost before the next one: the reader fell behind and the device
    // dropped them, or they came broken.
    using DropHandler = std::function<void(int count)>;

    virtual ~CameraSource() = default;
    virtual const CameraFormat& format() const = 0;
    // Begins streaming; throws CameraError. Any handler may be empty.
    virtual void start(FrameHandler frames, ErrorHandler errors, DropHandler drops) = 0;
    // Ends streaming and joins the capture thread. Safe to repeat.
    virtual void stop() = 0;
};

} // namespace qv::platform
