/*
 * Wraps an AssetWriter with a single video input. The constructor starts the writer, but the
 * session opens only with the first video frame, at that frame's timestamp. One mutex guards the
 * started and finished flags and the writer calls made after construction, so a frame arriving
 * after finish() is dropped. An object destroyed without finish() cancels its movie.
 */
#include "platform/writer/MovieFileOutput.h"

#include "platform/writer/AssetWriterError.h"

namespace qv::platform {

MovieFileOutput::MovieFileOutput(
    std::filesystem::path url, int width, int height, int frameRate, bool hevc)
    : m_url(std::move(url))
{
    ContainerType container
        = m_url.extension() == ".mp4" ? ContainerType::mpeg4 : ContainerType::quickTime;
    m_writer = std::make_unique<AssetWriter>(m_url, container);
    VideoTrackSettings video;
    video.width = width;
    video.height = height;
    video.frameRate = frameRate;
    video.codec = hevc ? VideoCodecType::hevc : VideoCodecType::h264;
    m_input = m_writer->addVideoInput(video);
    if (!m_writer->startWriting())
        throw m_writer->error().value_or(
            AssetWriterError(AssetWriterError::Code::fileSystem, "Cannot start the movie"));
}

MovieFileOutput::~MovieFileOutput()
{
    std::lock_guard lock(m_mutex);
    if (!m_finished && m_writer)
        m_writer->cancelWriting();
}

void MovieFileOutput::setStartedHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_startedHandler = std::move(handler);
}

void MovieFileOutput::append(const SampleBufferRef& frame)
{
    // Copied under the lock and called after its release, so a handler that calls back into this
    // object doesn't deadlock on the mutex.
    std::function<void()> started;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished || !frame || !frame->isVideo())
            return;
        if (!m_started) {
            m_writer->startSession(frame->presentationTime());
            // A refused first frame leaves m_started false: the handler stays silent and the next
            // frame tries again.
            if (!m_writer->append(m_input, frame))
                return;
            m_started = true;
            started = m_startedHandler;
        } else {
            m_writer->append(m_input, frame);
        }
    }
    if (started)
        started();
}

std::optional<std::string> MovieFileOutput::finish()
{
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return std::nullopt;
    // Set before closing, so that later frames and a repeated finish() return early and the
    // destructor doesn't cancel a finished movie.
    m_finished = true;
    if (!m_started) {
        m_writer->cancelWriting();
        return std::string("The recording stopped before any frame was written");
    }
    m_writer->markAsFinished(m_input);
    if (m_writer->finishWriting())
        return std::nullopt;
    auto error = m_writer->error();
    return error ? std::string(error->what()) : std::string("The movie could not be finished");
}

} // namespace qv::platform
