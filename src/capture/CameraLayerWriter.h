#pragma once
// What the camera engine uses of the camera file's writer in a recording package: the
// session start, video appends, the time offset of pauses, and the writer's state. The package
// owner creates, starts, finishes or cancels the writer; the engine only feeds it.
// MediaWriter fits this shape; CameraLayerWriterFor adapts it (or any writer with the same
// members) without the capture layer depending on the writing layer.
//
// Thread: the calls come from the camera's capture thread, the frame pipeline and the
// coordinator at once; implementations are thread-safe.

#include "platform/core/MediaTime.h"
#include "platform/core/SampleBuffer.h"

#include <memory>

namespace qv {

class CameraLayerWriter {
public:
    virtual ~CameraLayerWriter() = default;
    virtual bool hasFailed() const = 0;
    virtual bool isWriting() const = 0;
    // File time 0 is this source time; throws when the writer can't start its session.
    virtual void startSession(platform::MediaTime sourceTime) = 0;
    virtual bool appendVideoBuffer(const platform::SampleBufferRef& frame) = 0;
    virtual void addTimeOffset(platform::MediaTime offset) = 0;
};

template <typename Writer> class CameraLayerWriterFor : public CameraLayerWriter {
public:
    explicit CameraLayerWriterFor(std::shared_ptr<Writer> writer)
        : m_writer(std::move(writer))
    {
    }
    bool hasFailed() const override { return m_writer->hasFailed(); }
    bool isWriting() const override { return m_writer->isWriting(); }
    void startSession(platform::MediaTime t) override { m_writer->startSession(t); }
    bool appendVideoBuffer(const platform::SampleBufferRef& f) override
    {
        return m_writer->appendVideoBuffer(f);
    }
    void addTimeOffset(platform::MediaTime offset) override { m_writer->addTimeOffset(offset); }
    const std::shared_ptr<Writer>& writer() const { return m_writer; }

private:
    std::shared_ptr<Writer> m_writer;
};

template <typename Writer>
std::shared_ptr<CameraLayerWriter> makeCameraLayerWriter(std::shared_ptr<Writer> writer)
{
    return std::make_shared<CameraLayerWriterFor<Writer>>(std::move(writer));
}

} // namespace qv
