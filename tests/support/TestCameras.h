#pragma once
// The synthetic camera listed as a device of its own ("Test Camera", "test:0"), standing in for
// a V4L2 camera where the test needs one that misbehaves as real ones do: its pictures can be held
// back (a camera that opens at once but is slow to deliver), its open can fail (a buffer request
// the driver refuses), its stream can die after a number of frames (reads that start failing), and
// the streams running now can be made to die at their next frame (a camera unplugged while
// prewarmed). A dying stream reports its error once, on its capture thread, and sends nothing more.

#include "platform/camera/CameraBackend.h"
#include "platform/camera/CameraError.h"
#include "platform/camera/SyntheticCameraBackend.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

namespace qv::test {

class TestCameras : public platform::CameraBackend {
public:
    static constexpr const char* kUniqueID = "test:0";
    static constexpr const char* kName = "Test Camera";
    // What the device says when it fails, as the V4L2 backend words it.
    static constexpr const char* kOpenError
        = "Cannot request buffers for camera /dev/video9: Input/output error";
    static constexpr const char* kStreamError = "Camera /dev/video9 stopped: Input/output error";

    std::vector<platform::CameraDeviceInfo> devices() override
    {
        auto info = platform::SyntheticCameraBackend().devices().front();
        info.device.uniqueID = kUniqueID;
        info.device.localizedName = kName;
        return { info };
    }
    std::unique_ptr<platform::CameraSource> open(
        const std::string&, const platform::CameraFormat& format) override
    {
        if (openFails)
            throw platform::CameraError(platform::CameraError::Kind::failed, kOpenError);
        return std::make_unique<Source>(platform::SyntheticCameraBackend().open(
                                            platform::SyntheticCameraBackend::kUniqueID, format),
            *this);
    }

    // The streams running now die at their next frame.
    void breakRunningStreams() { ++m_breaks; }

    std::atomic<bool> letThrough { true };
    std::atomic<bool> openFails { false };
    // Frames each stream opened from now on delivers before it dies; below 0, it never dies.
    std::atomic<int> framesBeforeFailure { -1 };
    std::atomic<int> delivered { 0 }; // frames let through, by every stream
    std::atomic<int> failures { 0 }; // streams that died

private:
    class Source : public platform::CameraSource {
    public:
        Source(std::unique_ptr<platform::CameraSource> inner, TestCameras& cameras)
            : m_inner(std::move(inner))
            , m_cameras(cameras)
            , m_breaksAtOpen(cameras.m_breaks)
            , m_framesLeft(cameras.framesBeforeFailure)
        {
        }
        const platform::CameraFormat& format() const override { return m_inner->format(); }
        void start(FrameHandler frames, ErrorHandler errors, DropHandler drops) override
        {
            m_inner->start(
                [this, frames, errors](const platform::SampleBufferRef& frame) {
                    if (m_dead)
                        return;
                    if (m_framesLeft == 0 || m_cameras.m_breaks != m_breaksAtOpen) {
                        m_dead = true;
                        ++m_cameras.failures;
                        if (errors)
                            errors(kStreamError);
                        return;
                    }
                    if (!m_cameras.letThrough)
                        return;
                    if (m_framesLeft > 0)
                        --m_framesLeft;
                    if (frames)
                        frames(frame);
                    ++m_cameras.delivered;
                },
                {}, std::move(drops));
        }
        void stop() override { m_inner->stop(); }

    private:
        std::unique_ptr<platform::CameraSource> m_inner;
        TestCameras& m_cameras;
        const int m_breaksAtOpen;
        int m_framesLeft; // on the capture thread only
        bool m_dead = false;
    };

    std::atomic<int> m_breaks { 0 };
};

} // namespace qv::test
