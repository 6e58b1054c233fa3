/*
 * Encodes one export's pictures and optional sound into a movie file through a platform
 * AssetWriter. The constructor adds the tracks, starts the file and opens the session at zero; the
 * appends then turn frame and sample positions into media times and count what the writer
 * accepted. finish() compares those counts with the caller's totals before closing the file. Until
 * it has succeeded, cancel(), a failed finish or destruction cancels the writer.
 */
#include "export/ExportMovieWriter.h"

namespace qv {

using platform::AssetWriter;
using platform::AssetWriterError;
using platform::MediaTime;

ExportMovieWriter::ExportMovieWriter(std::filesystem::path file, const Options& options)
    : m_file(std::move(file))
{
    m_writer
        = std::make_unique<AssetWriter>(m_file, options.container, AssetWriter::Layout::fastStart);
    platform::VideoTrackSettings video;
    video.width = options.width;
    video.height = options.height;
    video.frameRate = kFrameRate;
    video.codec = platform::VideoCodecType::h264;
    video.realTime = false;
    video.constantRateFactor = options.constantRateFactor;
    video.preset = options.preset;
    video.colorTags = platform::VideoColorTags { "ITU_R_709_2", "ITU_R_709_2", "ITU_R_709_2" };
    // The frame pipeline holds the next frames ready in order: beside the one being encoded,
    // the writer needs only one waiting (an empty queue always takes one), not its own 96 MiB.
    // Each one more is 3 MB in the peak at 1080p, 12 MB at 4K.
    video.queueBytes = std::size_t { 4 } << 20;
    m_video = m_writer->addVideoInput(video);
    if (options.withAudio) {
        platform::AudioTrackSettings audio;
        audio.sampleRate = kAudioRate;
        audio.channelCount = 2;
        audio.bitRate = 192000;
        audio.codec = platform::AudioCodecType::aac;
        m_audio = m_writer->addAudioInput(audio);
    }
    if (!m_writer->startWriting()) {
        const auto error = m_writer->error();
        throw error.value_or(AssetWriterError(
            AssetWriterError::Code::fileSystem, "Cannot create \"" + m_file.string() + "\""));
    }
    m_writer->startSession(MediaTime::zero());
}

ExportMovieWriter::~ExportMovieWriter()
{
    if (!m_finished.load())
        m_writer->cancelWriting();
}

bool ExportMovieWriter::appendVideo(std::int64_t index,
    std::shared_ptr<const platform::YuvFrame> frame, const std::atomic<bool>* stop)
{
    if (!frame)
        return false;
    // The index is the time in 1/60 s, so frame 90 lands at 1.5 s; frames the writer refuses are
    // not counted.
    if (!m_writer->appendWaiting(m_video, std::move(frame), MediaTime(index, kFrameRate), stop))
        return false;
    ++m_framesIn;
    return true;
}

bool ExportMovieWriter::appendAudio(
    std::int64_t position, platform::AudioPCMBufferRef pcm, const std::atomic<bool>* stop)
{
    // m_audio stays -1 when the movie was opened without sound, so such a call fails before
    // touching the writer.
    if (m_audio < 0 || !pcm)
        return false;
    // Read before the next line moves pcm away.
    const std::int64_t length = pcm->frameLength;
    auto buffer = platform::SampleBuffer::audio(std::move(pcm), MediaTime(position, kAudioRate));
    if (!m_writer->appendWaiting(m_audio, std::move(buffer), stop))
        return false;
    m_samplesIn += length;
    return true;
}

std::optional<std::string> ExportMovieWriter::finish(std::int64_t frames, std::int64_t samples)
{
    std::optional<std::string> problem;
    // These count what was handed over, not what was encoded; the writer's own outcome is asked
    // for below.
    if (m_framesIn.load() != frames)
        problem = "Only " + std::to_string(m_framesIn.load()) + " of " + std::to_string(frames)
            + " frames were written";
    else if (m_audio >= 0 && m_samplesIn.load() != samples)
        problem = "Only " + std::to_string(m_samplesIn.load()) + " of " + std::to_string(samples)
            + " audio samples were written";
    if (problem) {
        // The writer's own error, when it has one, replaces the count, because it says more than
        // how many are missing.
        if (const auto error = m_writer->error())
            problem = error->what();
        m_writer->cancelWriting();
        return problem;
    }
    m_writer->markAsFinished(m_video);
    if (m_audio >= 0)
        m_writer->markAsFinished(m_audio);
    bool completed = false;
    // Failure can come back as false or as an exception; both end in cancelWriting() and a text
    // for the caller.
    try {
        completed = m_writer->finishWriting();
    } catch (const AssetWriterError& error) {
        m_writer->cancelWriting();
        return std::string(error.what());
    }
    if (!completed) {
        const auto error = m_writer->error();
        m_writer->cancelWriting();
        return error ? std::string(error->what()) : std::string("The movie could not be finished");
    }
    // Set only after a successful close, since from here cancel() and the destructor leave the
    // file alone.
    m_finished = true;
    return std::nullopt;
}

void ExportMovieWriter::cancel()
{
    if (!m_finished.load())
        m_writer->cancelWriting();
}

std::uint64_t ExportMovieWriter::writtenFrames() const
{
    return m_writer->writtenPacketCount(m_video);
}

std::optional<std::string> ExportMovieWriter::error() const
{
    const auto error = m_writer->error();
    if (!error)
        return std::nullopt;
    return std::string(error->what());
}

} // namespace qv
