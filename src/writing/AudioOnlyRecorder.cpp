/*
 * Turns captured system audio and microphone buffers into files through up to two AssetWriter
 * objects, each behind its own mutex so the two capture threads do not wait for each other.
 * prepareRecording() picks the layout and opens the writers, startRecording() starts the
 * microphone writer, and the append methods feed them. System audio is timed by counting samples
 * from zero, whereas microphone buffers keep their own presentation times. finishRecording() moves
 * the writers out under the locks, which turns later appends into no-ops, and hands them to a
 * thread that touches no member of the recorder; cancel() takes them the same way and discards the
 * output.
 */
#include "writing/AudioOnlyRecorder.h"

#include "model/AudioPackageInfo.h"
#include "model/Constants.h"
#include "writing/AudioOnlyRecorderError.h"
#include "writing/UniqueLocation.h"
#include "writing/WritingLogging.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <pthread.h>

namespace qv {

using platform::AssetWriter;
using platform::AssetWriterError;
using platform::MediaTime;

namespace {

std::filesystem::path writeInfoFile(const std::filesystem::path& folder)
{
    const auto path = folder / std::string(Constants::audioPackageInfoFile);
    AudioPackageInfo info;
    info.format = AudioOnlyRecorder::getAudioFormatInfo().fileExtension;
    info.encoder = AudioOnlyRecorder::getAudioFormatInfo().encoder;
    const std::string text = info.encode();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushed before the check, so that a failed write (a full disk) shows in the stream state
    // here; the destructor would swallow it.
    out.flush();
    if (!out)
        throw std::filesystem::filesystem_error(
            "Cannot write", path, std::error_code(errno, std::generic_category()));
    return path;
}

// An opened and started writer of one audio file.
std::unique_ptr<AssetWriter> openAudioFile(const std::filesystem::path& url,
    platform::ContainerType type, const platform::AudioTrackSettings& settings, int& input)
{
    // Only creates the writer and adds its input, whose index goes out through `input`. Calling
    // startWriting() and startSession() is left to the caller, because the two paths start at
    // different moments.
    auto writer = std::make_unique<AssetWriter>(url, type);
    input = writer->addAudioInput(settings);
    return writer;
}

} // namespace

AudioOnlyRecorder::AudioOnlyRecorder(RecordingConfiguration configuration)
    : m_configuration(std::move(configuration))
{
}

AudioOnlyRecorder::~AudioOnlyRecorder()
{
    // Destroying a std::thread that is still joinable terminates the program, so the finish is
    // waited for or detached first.
    releaseFinishThread();
}

// Leaves m_finishThread empty. finishRecording() needs that too, since assigning to a joinable
// std::thread terminates the program.
void AudioOnlyRecorder::releaseFinishThread()
{
    if (!m_finishThread.joinable())
        return;
    // The completion may drop the recorder, or finish again, on the finishing thread itself;
    // that thread ends right after it and owns nothing of ours.
    if (m_finishThread.get_id() == std::this_thread::get_id())
        m_finishThread.detach();
    else
        m_finishThread.join();
}

std::string AudioOnlyRecorder::dateText(const QDateTime& moment, const QLocale& locale)
{
    // Short date and a time with seconds, joined as the locale joins them.
    QString format = locale.dateTimeFormat(QLocale::ShortFormat);
    // The short format may lack seconds, so they go right after the minutes: "h:mm AP" becomes
    // "h:mm:ss AP". A format without "mm" stays as it is.
    if (!format.contains(QLatin1String("ss"))) {
        const qsizetype minutes = format.indexOf(QLatin1String("mm"));
        if (minutes >= 0)
            format.insert(minutes + 2, QLatin1String(":ss"));
    }
    QString text = locale.toString(moment, format);
    // A slash would split the name into folders. With both replacements a time such as 2:05:09
    // reads 2.05.09.
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    text.replace(QLatin1Char(':'), QLatin1Char('.'));
    return text.toStdString();
}

AudioOnlyRecorder::AudioFormatInfo AudioOnlyRecorder::getAudioFormatInfo()
{
    return { "m4a", platform::ContainerType::mpeg4, "aac" };
}

// A name other than "alac", "flac" or "opus" falls through to AAC at 128000. The two lossless
// codecs get bit rate 0, as they have no target rate.
platform::AudioTrackSettings AudioOnlyRecorder::createAudioSettings(const std::string& encoder)
{
    platform::AudioTrackSettings settings;
    settings.sampleRate = 48000;
    settings.channelCount = 2;
    if (encoder == "alac") {
        settings.codec = platform::AudioCodecType::alac;
        settings.bitRate = 0;
    } else if (encoder == "flac") {
        settings.codec = platform::AudioCodecType::flac;
        settings.bitRate = 0;
    } else if (encoder == "opus") {
        settings.codec = platform::AudioCodecType::opus;
        settings.bitRate = 96000;
    } else {
        settings.codec = platform::AudioCodecType::aac;
        settings.bitRate = 128000;
    }
    return settings;
}

void AudioOnlyRecorder::prepareRecording()
{
    const std::string base = "Audio Recording " + dateText(QDateTime::currentDateTime());
    const AudioFormatInfo format = getAudioFormatInfo();
    const auto settings = createAudioSettings(format.encoder);
    const auto& c = m_configuration;
    // Separate tracks make sense only with both sources on; if one is missing, a single file is
    // written even when separateAudioTracks is set.
    const bool packageMode = c.recordSystemAudio && c.recordMicrophone && c.separateAudioTracks;

    // m_packageURL is set before anything is put in the folder, so when a later step throws,
    // cancel() still knows which folder to remove.
    if (packageMode) {
        // A new folder every time, never one that is already there.
        m_packageURL = createUniqueDirectory(
            c.outputDirectory, base, "." + std::string(Constants::audioPackageExtension));
        m_systemAudioURL = *m_packageURL
            / (std::string(Constants::audioPackageSystemFile) + "." + format.fileExtension);
        m_microphoneAudioURL = *m_packageURL
            / (std::string(Constants::audioPackageMicFile) + "." + format.fileExtension);
        writeInfoFile(*m_packageURL);
        {
            // Held only for this block: the two locks are never held together, so they need no
            // locking order.
            std::lock_guard lock(m_systemMutex);
            m_audioFile
                = openAudioFile(*m_systemAudioURL, format.fileType, settings, m_audioFileInput);
            if (!m_audioFile->startWriting())
                throw *m_audioFile->error();
            // The session starts at zero because appendSystemAudioBuffer() counts its times from
            // zero. This file therefore takes buffers as soon as it is prepared, before
            // startRecording().
            m_audioFile->startSession(MediaTime::zero());
        }
        std::lock_guard lock(m_microphoneMutex);
        m_assetWriter = std::make_unique<AssetWriter>(*m_microphoneAudioURL, format.fileType);
        // If the input cannot be added, m_microphoneInput stays -1 and appendMicrophoneBuffer()
        // drops its buffers.
        if (m_assetWriter->canAddAudioInput(settings))
            m_microphoneInput = m_assetWriter->addAudioInput(settings);
        return;
    }

    const auto url = unusedFilePath(c.outputDirectory, base, "." + format.fileExtension);
    m_systemAudioURL = url; // finishing reports the single file under this name
    if (c.recordMicrophone) {
        // The one file holds the microphone, as the movie does in the video modes.
        std::lock_guard lock(m_microphoneMutex);
        // Opened but not started; startRecording() does that. m_audioFile stays null in this mode,
        // so system buffers are ignored.
        m_assetWriter = openAudioFile(url, format.fileType, settings, m_microphoneInput);
        return;
    }
    std::lock_guard lock(m_systemMutex);
    m_audioFile = openAudioFile(url, format.fileType, settings, m_audioFileInput);
    if (!m_audioFile->startWriting())
        throw *m_audioFile->error();
    m_audioFile->startSession(MediaTime::zero());
}

void AudioOnlyRecorder::startRecording()
{
    // Concerns the microphone writer alone, as the system file is already running. The status
    // check makes a second call harmless to a writer that has started.
    std::lock_guard lock(m_microphoneMutex);
    if (m_assetWriter && m_assetWriter->status() == AssetWriter::Status::unknown)
        m_assetWriter->startWriting(); // a failure shows when finishing
}

void AudioOnlyRecorder::startSession(MediaTime time)
{
    std::lock_guard lock(m_microphoneMutex);
    // Shares m_sessionStarted with appendMicrophoneBuffer(): whichever comes first sets the start
    // time, and the other leaves it alone.
    if (m_assetWriter && m_assetWriter->status() == AssetWriter::Status::writing
        && !m_sessionStarted) {
        m_assetWriter->startSession(time);
        m_sessionStarted = true;
    }
}

void AudioOnlyRecorder::appendSystemAudioBuffer(const platform::AudioPCMBufferRef& buffer)
{
    // Held through the append, so finishRecording() and cancel() cannot take the writer away in
    // the middle of a buffer.
    std::lock_guard lock(m_systemMutex);
    if (!m_audioFile || !buffer || !buffer->isValid())
        return;
    if (m_audioFile->status() == AssetWriter::Status::failed) {
        if (auto error = m_audioFile->error())
            throw *error;
        throw AssetWriterError(AssetWriterError::Code::fileSystem, "Writing failed");
    }
    // Rescales the count so that the elapsed time is kept: 96000 frames at 48000 Hz are 2 s, and
    // at 44100 Hz the count becomes 88200, still 2 s. For the first buffer m_systemRate is 0 and
    // the count starts at 0.
    if (m_systemRate != buffer->sampleRate) {
        // The file's clock counts samples; a new rate continues from the time reached.
        m_systemFramesWritten = m_systemRate > 0
            ? static_cast<int64_t>(
                static_cast<double>(m_systemFramesWritten) * buffer->sampleRate / m_systemRate)
            : 0;
        m_systemRate = buffer->sampleRate;
    }
    // Taken before the count grows, so a buffer begins where the previous one ended. With 960
    // frames per buffer at 48000 Hz the first is at 0 s and the second at 0.02 s.
    const MediaTime at
        = MediaTime::fromSeconds(static_cast<double>(m_systemFramesWritten) / buffer->sampleRate);
    // Counted whether or not the append is accepted; otherwise audio after a refused buffer would
    // move earlier.
    m_systemFramesWritten += buffer->frameLength;
    // A refused buffer (the encoder is behind) leaves a gap the writer fills with silence.
    m_audioFile->append(m_audioFileInput, platform::SampleBuffer::audio(buffer, at));
}

void AudioOnlyRecorder::appendMicrophoneBuffer(const platform::SampleBufferRef& buffer)
{
    std::lock_guard lock(m_microphoneMutex);
    if (!m_assetWriter || m_microphoneInput < 0 || !buffer)
        return;
    // Without an earlier startSession(), the first buffer opens the session at its own time, so
    // the file does not begin with a gap.
    if (!m_sessionStarted && m_assetWriter->status() == AssetWriter::Status::writing) {
        m_assetWriter->startSession(buffer->presentationTime());
        m_sessionStarted = true;
    }
    // A buffer that arrives while the input is not ready is dropped, so the capture thread does
    // not wait for the encoder.
    if (m_assetWriter->isReadyForMoreMediaData(m_microphoneInput))
        m_assetWriter->append(m_microphoneInput, buffer);
}

void AudioOnlyRecorder::finishRecording(std::function<void(FinishResult)> completion)
{
    std::unique_ptr<AssetWriter> systemFile;
    {
        std::lock_guard lock(m_systemMutex);
        systemFile = std::move(m_audioFile); // later system buffers have no effect
    }
    std::unique_ptr<AssetWriter> writer;
    int microphoneInput = -1;
    {
        std::lock_guard lock(m_microphoneMutex);
        writer = std::move(m_assetWriter);
        microphoneInput = m_microphoneInput;
    }
    // Copies, so that the finishing thread reads no member of a recorder that may be gone by the
    // time the completion runs.
    const auto packageURL = m_packageURL;
    const auto systemAudioURL = m_systemAudioURL;
    // Prefers the package folder to the single file. The code is used only when neither path is
    // set, as when finishing without a preparation.
    auto located = [packageURL, systemAudioURL](int missingCode) -> FinishResult {
        if (packageURL)
            return *packageURL;
        if (systemAudioURL)
            return *systemAudioURL;
        return RecordingError::fileWriteError(
            std::make_exception_ptr(AudioOnlyRecorderError(missingCode)));
    };

    // Finishing encodes what is still queued and rewrites the files: off the caller's thread,
    // on one of our own, which owns the writers and the completion.
    releaseFinishThread();
    m_finishThread = std::thread([systemFile = std::move(systemFile), writer = std::move(writer),
                                     microphoneInput, located,
                                     completion = std::move(completion)]() mutable {
        pthread_setname_np(pthread_self(), "qv-finish");
        std::optional<AssetWriterError> systemError;
        if (systemFile) {
            try {
                // An exception here is not the verdict: the status read afterwards decides, which
                // also catches a file that had failed during the recording.
                if (systemFile->status() == AssetWriter::Status::writing)
                    systemFile->finishWriting();
            } catch (const AssetWriterError&) {
            }
            if (systemFile->status() == AssetWriter::Status::failed)
                systemError = systemFile->error();
            systemFile.reset();
        }
        // Reports the writer's own error when there is one, else the given code: -1 for a
        // completed microphone file without a path, -2 for a microphone writer that did not
        // complete, -3 for no microphone writer and no path.
        auto fail = [&](const std::optional<AssetWriterError>& error, int code) {
            completion(error ? RecordingError::fileWriteError(std::make_exception_ptr(*error))
                             : RecordingError::fileWriteError(
                                 std::make_exception_ptr(AudioOnlyRecorderError(code))));
        };
        if (!writer) {
            // A system-audio file that failed (a full disk) is not a success.
            if (systemError)
                return fail(systemError, -3);
            return completion(located(-3));
        }
        if (microphoneInput >= 0)
            writer->markAsFinished(microphoneInput);
        try {
            writer->finishWriting();
        } catch (const AssetWriterError&) {
            // Never started: the status below says so.
        }
        if (writer->status() == AssetWriter::Status::completed) {
            // A package with a broken system file counts as failed even though its microphone file
            // is complete.
            if (systemError)
                return fail(systemError, -1);
            return completion(located(-1));
        }
        fail(writer->status() == AssetWriter::Status::failed ? writer->error() : std::nullopt, -2);
    });
}

void AudioOnlyRecorder::cancel()
{
    // Both writers are taken under their locks first, so that capture threads still running find
    // null and do nothing.
    std::unique_ptr<AssetWriter> systemFile;
    {
        std::lock_guard lock(m_systemMutex);
        systemFile = std::move(m_audioFile);
    }
    std::unique_ptr<AssetWriter> writer;
    {
        std::lock_guard lock(m_microphoneMutex);
        writer = std::move(m_assetWriter);
    }
    // A finish under way is waited for before the folder goes, so its writers are not working in a
    // folder being deleted.
    releaseFinishThread();
    // Each writer removes only the file it created.
    if (systemFile)
        systemFile->cancelWriting();
    if (writer)
        writer->cancelWriting();
    // m_packageURL stays set after finishRecording(), so cancel() must not be called on a package
    // that is to be kept. A single file is left to its writer's cancelWriting().
    if (m_packageURL) {
        // The folder was made new by prepareRecording(): nothing of anyone else's is in it.
        std::error_code error;
        std::filesystem::remove_all(*m_packageURL, error);
        if (error)
            qCWarning(lcWriting) << "Cannot remove" << m_packageURL->c_str()
                                 << error.message().c_str();
        m_packageURL.reset();
    }
}

} // namespace qv
