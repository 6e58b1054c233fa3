/*
 * Gathers the events of a recording into one metadata object and writes that object to a file.
 * startRecording empties the lists and opens a spill file; the record methods take their time from
 * currentTimestamp and add nothing when it has none. Cursor samples go a longer way: they enter a
 * buffer, move to the spill file when the buffer is full, and are joined with the rest of the
 * buffer in stopRecording. The count of samples on disk stands for what the file holds, so it
 * changes only in a flush, a start or a cleanup. saveMetadata refuses to run until recording has
 * ended.
 */
#include "metadata/MetadataRecorder.h"

#include "metadata/MetadataRecorderError.h"
#include "model/Uuid.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <string>
#include <system_error>
#include <unistd.h>

namespace qv {

namespace {

using platform::consoleLine;
using platform::formattedDuration;

// A coordinate truncated toward zero for a log line. Values outside the integer range
// saturate, and values that are not numbers print as such, so a bad point never stops the
// program.
std::string truncatedText(double value)
{
    // This test comes first because a NaN fails both range checks below and would reach the
    // integer cast, which is undefined for it.
    if (std::isnan(value))
        return "nan";
    // The literal rounds to exactly 2^63, one more than the largest int64_t, so the upper test
    // must be >= to keep 2^63 itself out of the cast.
    constexpr double kLimit = 9223372036854775807.0; // 2^63
    if (value >= kLimit)
        return std::to_string(std::numeric_limits<int64_t>::max());
    if (value <= -kLimit)
        return std::to_string(std::numeric_limits<int64_t>::min());
    return std::to_string(static_cast<int64_t>(value));
}

std::string fixed(double value, int decimals)
{
    // A huge value such as 1e300 has more digits than fit; snprintf then cuts the text to 63
    // characters and still ends it with a zero.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Takes the error code as an argument instead of reading errno, because the callers' cleanup calls
// may change errno before they get here.
[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int code)
{
    throw std::filesystem::filesystem_error(
        what, path, std::error_code(code, std::generic_category()));
}

// Writes `bytes` to `path`, replacing what is there only once the whole text is on disk: a
// full disk or a failing write leaves an earlier file as it was and no partial file behind.
void writeReplacing(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary file sits in the same folder as the target, so the final rename stays within
    // one file system and swaps the file in a single step.
    auto temporary = path;
    temporary += "." + Uuid::create().toString() + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        throwFileError("Cannot create metadata file", path, errno);
    // The argument is evaluated before the body runs, so fail(errno) keeps the code of the failed
    // call even though close and unlink may overwrite errno. It does not return, which the loop
    // below relies on.
    auto fail = [&](int code) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throwFileError("Cannot write metadata file", path, code);
    };
    std::size_t done = 0;
    // write may take only part of the bytes, so `done` moves on by what was accepted: of 5000
    // bytes with 4096 taken, the next call offers the last 904.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno and would otherwise loop forever, so it is reported
        // as a full disk.
        if (n <= 0)
            fail(n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    // The text must be on disk before the rename, or a crash could leave the final name pointing
    // at incomplete contents.
    if (::fsync(fd) != 0)
        fail(errno);
    // A failed close is not repeated, since the descriptor may already be released and its number
    // reused; only the temporary file is removed.
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        throwFileError("Cannot write metadata file", path, code);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        throwFileError("Cannot write metadata file", path, code);
    }
}

} // namespace

// The duration starts at 0 and gets its real value in stopRecording. No spill file exists until
// startRecording.
MetadataRecorder::MetadataRecorder(
    platform::Size resolution, int64_t frameRate, std::filesystem::path spillFolder)
    : m_metadata(0, resolution, frameRate)
    , m_spillFolder(std::move(spillFolder))
{
}

MetadataRecorder::~MetadataRecorder()
{
    // A recording dropped without its stop (it failed, or recorded nothing) leaves no file.
    cleanupCursorTempFile();
}

std::optional<double> MetadataRecorder::currentTimestamp() const
{
    if (!m_isRecording)
        return std::nullopt;
    // A provider that is set has the last word: when it returns nothing, the event gets no time,
    // and the start time is not used in its place.
    if (m_timeProvider)
        return m_timeProvider();
    if (!m_recordingStartTime)
        return std::nullopt;
    return std::chrono::duration<double>(std::chrono::system_clock::now() - *m_recordingStartTime)
        .count();
}

void MetadataRecorder::startRecording(std::chrono::system_clock::time_point at)
{
    m_recordingStartTime = at;
    m_isRecording = true;
    m_metadata.zoomEvents.clear();
    m_metadata.zoomKeyframes.clear();
    m_metadata.cameraPositions.clear();
    m_metadata.cursorClicks.clear();
    // This list must be empty too: recordCursorPosition compares a new sample with its last entry
    // while the buffer is empty.
    m_metadata.cursorPositions.clear();
    m_cursorBuffer.clear();
    m_cursorPositionsOnDisk = 0;
    // Closing comes before the new file is made, so the descriptor and lock of an earlier
    // recording are let go first.
    closeCursorTempFile();
    setupCursorTempFile();
    consoleLine("📝 MetadataRecorder started");
}

void MetadataRecorder::setupCursorTempFile()
{
    std::string error;
    // On failure the pointer is null and the recording goes on: flushes then do nothing, and the
    // samples stay in the buffer until the stop.
    m_cursorTempFile = CursorSpillFile::create(m_spillFolder, error);
    if (m_cursorTempFile)
        consoleLine("📝 Cursor temp file created: " + m_cursorTempFile->fileName());
    else
        consoleLine("⚠️ Failed to create cursor temp file: " + error);
}

// Keeps the object after closing, because cleanupCursorTempFile still needs its path to remove the
// file.
void MetadataRecorder::closeCursorTempFile()
{
    if (m_cursorTempFile)
        m_cursorTempFile->close();
}

void MetadataRecorder::flushCursorBufferToDisk()
{
    if (m_cursorBuffer.empty() || !m_cursorTempFile || !m_cursorTempFile->isOpen())
        return;
    std::vector<CursorSpillFile::Record> records;
    records.reserve(m_cursorBuffer.size());
    for (const auto& sample : m_cursorBuffer)
        records.push_back({ sample.timestamp, sample.position.x, sample.position.y });
    // A failed append leaves buffer and count untouched, so no sample is lost. The buffer stays at
    // or above the threshold, and the next kept sample tries the flush again.
    if (auto error = m_cursorTempFile->append(records)) {
        consoleLine("⚠️ Failed to flush cursor buffer: " + *error);
        return;
    }
    const std::size_t flushed = m_cursorBuffer.size();
    m_cursorPositionsOnDisk += flushed;
    m_cursorBuffer.clear(); // keeps its storage for the next 10000
    consoleLine("💾 Flushed " + std::to_string(flushed)
        + " cursor positions to disk (total: " + std::to_string(m_cursorPositionsOnDisk) + ")");
}

// Returns the samples in recording order: those in the file are older than those in the buffer, so
// they go first. With 25000 samples and no failed flush, 20000 come from the file and 5000 from
// the buffer. When the read fails, the result holds the buffer's samples alone.
std::vector<CursorPosition> MetadataRecorder::loadAllCursorPositions()
{
    std::vector<CursorPosition> result;
    if (m_cursorPositionsOnDisk > 0 && m_cursorTempFile) {
        // Read through the descriptor we created the file with, then close it.
        std::string error;
        auto records = m_cursorTempFile->readAll(error, m_cursorBuffer.size());
        m_cursorTempFile->close();
        if (records) {
            result.reserve(records->size() + m_cursorBuffer.size());
            for (const auto& r : *records)
                result.push_back(CursorPosition(r.timestamp, { r.x, r.y }));
            consoleLine(
                "📂 Loaded " + std::to_string(records->size()) + " cursor positions from temp file");
        } else {
            consoleLine("⚠️ Failed to load cursor positions from temp file: " + error);
        }
    }
    result.insert(result.end(), m_cursorBuffer.begin(), m_cursorBuffer.end());
    return result;
}

// Can be called repeatedly: after the first call the pointer is null and only the count is set to
// zero again. Both the stop and the destructor rely on this.
void MetadataRecorder::cleanupCursorTempFile()
{
    closeCursorTempFile();
    if (m_cursorTempFile) {
        m_cursorTempFile->remove();
        m_cursorTempFile.reset();
    }
    m_cursorPositionsOnDisk = 0;
}

void MetadataRecorder::stopRecording(double duration)
{
    const bool wasRecording = m_isRecording;
    m_isRecording = false;
    auto positions = loadAllCursorPositions();
    // A repeated stop finds nothing spilled or buffered; keep the samples the first one
    // gathered rather than replacing them with an empty list.
    if (!wasRecording && positions.empty())
        positions = std::move(m_metadata.cursorPositions);
    // Must follow the load above, since it deletes the file that the samples were read from.
    cleanupCursorTempFile();
    m_cursorBuffer.clear();

    // A new object is built around the given duration; resolution and frame rate carry over, and
    // the lists are moved, not copied.
    RecordingMetadata finished(duration, m_metadata.resolution, m_metadata.frameRate);
    finished.zoomEvents = std::move(m_metadata.zoomEvents);
    finished.zoomKeyframes = std::move(m_metadata.zoomKeyframes);
    finished.cameraPositions = std::move(m_metadata.cameraPositions);
    finished.cursorClicks = std::move(m_metadata.cursorClicks);
    finished.cursorPositions = std::move(positions);
    finished.backgroundSettings = std::move(m_metadata.backgroundSettings);
    m_metadata = std::move(finished);

    consoleLine("📝 MetadataRecorder stopped - Duration: " + formattedDuration(duration));
    consoleLine("   Zoom events: " + std::to_string(m_metadata.zoomEvents.size()));
    consoleLine("   Camera positions: " + std::to_string(m_metadata.cameraPositions.size()));
    consoleLine("   Cursor clicks: " + std::to_string(m_metadata.cursorClicks.size()));
    consoleLine("   Cursor positions: " + std::to_string(m_metadata.cursorPositions.size()));
}

void MetadataRecorder::recordZoomEvent(
    platform::Point at, double level, double duration, EasingFunction easing)
{
    auto t = currentTimestamp();
    if (!t) {
        consoleLine("⚠️ Cannot record zoom event - recording not active");
        return;
    }
    // The event is stored first because its keyframe is made from the stored entry. Both lists
    // grow together, one keyframe for each event.
    m_metadata.zoomEvents.push_back(ZoomEvent(*t, at, level, duration, easing));
    m_metadata.zoomKeyframes.push_back(ZoomKeyframe::matching(m_metadata.zoomEvents.back()));
    consoleLine("🔍 Recorded zoom event at " + formattedDuration(*t)
        + " - Level: " + platform::shortestDecimal(level) + "x, Position: (" + truncatedText(at.x)
        + ", " + truncatedText(at.y) + ")");
}

void MetadataRecorder::recordCameraPosition(platform::Rect frame, EasingFunction easing)
{
    auto t = currentTimestamp();
    if (!t) {
        consoleLine("⚠️ Cannot record camera position - recording not active");
        return;
    }
    m_metadata.cameraPositions.push_back(CameraKeyframe(*t, frame, easing));
    consoleLine("📹 Recorded camera position at " + formattedDuration(*t));
}

void MetadataRecorder::recordCursorClick(platform::Point at, ClickType clickType)
{
    auto t = currentTimestamp();
    if (!t) {
        consoleLine("⚠️ Cannot record cursor click - recording not active");
        return;
    }
    m_metadata.cursorClicks.push_back(CursorClick(*t, at, clickType));
    consoleLine("🖱️ Recorded " + std::string(rawValue(clickType)) + " at "
        + formattedDuration(*t) + " - Position: (" + truncatedText(at.x) + ", "
        + truncatedText(at.y) + ")");
}

// Returns without a log line when there is no time, unlike the other record methods, as samples
// arrive many times a second.
void MetadataRecorder::recordCursorPosition(platform::Point atTopLeft)
{
    auto t = currentTimestamp();
    if (!t)
        return;
    const double x = atTopLeft.x, y = atTopLeft.y;

    // The last kept sample, not the last one seen, is the reference, so slow movement adds up
    // until it counts. For a pointer at rest, a sample 0.015 s after the kept one is dropped and
    // one 0.033 s after it is kept.
    const CursorPosition* previous = nullptr;
    if (!m_cursorBuffer.empty())
        previous = &m_cursorBuffer.back();
    else if (!m_metadata.cursorPositions.empty())
        previous = &m_metadata.cursorPositions.back();
    // A sample that neither moved nor aged is noise. Each comparison is strict, so a NaN
    // anywhere keeps the sample.
    if (previous && std::abs(x - previous->position.x) < 0.001
        && std::abs(y - previous->position.y) < 0.001 && *t - previous->timestamp < 0.02)
        return;

    m_cursorBuffer.push_back(CursorPosition(*t, { x, y }));
    // The test is >= and not ==, because a failed flush leaves the buffer at the threshold and the
    // next sample takes it past that.
    if (m_cursorBuffer.size() >= kCursorFlushThreshold)
        flushCursorBufferToDisk();

    // Counts spilled samples as well, so the first sample after a flush of 10000 is number 10001
    // and the log lines do not start over.
    const std::size_t n = m_cursorPositionsOnDisk + m_cursorBuffer.size();
    if (n <= 3)
        consoleLine("📍 Cursor sample #" + std::to_string(n) + ": t=" + fixed(*t, 2) + "s pos=("
            + fixed(x, 3) + ", " + fixed(y, 3) + ")");
}

// Needs no running recording; the settings outlast both a start and a stop.
void MetadataRecorder::setBackgroundSettings(const BackgroundSettings& settings)
{
    m_metadata.backgroundSettings = settings;
    consoleLine("🎨 Background settings updated: " + std::string(rawValue(settings.type)));
}

void MetadataRecorder::saveMetadata(const std::filesystem::path& path) const
{
    if (m_isRecording)
        throw MetadataRecorderError(MetadataRecorderError::Code::recordingStillActive);
    // The whole text is made before any file is touched, so an encoding error leaves an earlier
    // file as it was.
    const std::string bytes = m_metadata.encodedJson(path.filename().string());
    writeReplacing(path, bytes);
    consoleLine("💾 Metadata saved to: " + path.filename().string());
    consoleLine("   File size: " + std::to_string(bytes.size()) + " bytes");
}

// Static: the loaded metadata goes to the caller and changes no recorder. An error from reading
// passes through before anything is logged.
RecordingMetadata MetadataRecorder::loadMetadata(const std::filesystem::path& path)
{
    RecordingMetadata metadata = RecordingMetadata::readFile(path);
    consoleLine("📂 Metadata loaded from: " + path.filename().string());
    consoleLine("   Duration: " + formattedDuration(metadata.duration));
    consoleLine("   Zoom events: " + std::to_string(metadata.zoomEvents.size()));
    consoleLine("   Camera positions: " + std::to_string(metadata.cameraPositions.size()));
    consoleLine("   Cursor clicks: " + std::to_string(metadata.cursorClicks.size()));
    return metadata;
}

} // namespace qv
