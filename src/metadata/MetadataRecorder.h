#pragma once
// Collects the side data of one recording: zoom events (each with a matching zoom keyframe),
// camera positions, clicks and cursor samples, and saves them as the metadata file beside the
// movie. Cursor samples are spilled to a temporary file every 10000 samples so that a long
// recording does not hold them all in memory; stopping reads them back in recording order.
//
// Thread: main thread only (the coordinator's start and stop, its 30-per-second sampling timer,
// the click handler, the deferred click-zoom decision). No lock.

#include "metadata/CursorSpillFile.h"
#include "model/BackgroundSettings.h"
#include "model/ClickType.h"
#include "model/EasingFunction.h"
#include "model/RecordingMetadata.h"
#include "platform/core/Geometry.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class MetadataRecorder {
public:
    // The clock of event timestamps: seconds on the recording's timeline, or nothing when the
    // recording has no time yet.
    using TimeProvider = std::function<std::optional<double>()>;

    static constexpr std::size_t kCursorFlushThreshold = 10000;

    // `spillFolder` is where cursor spill files are made; the per-user temporary folder unless
    // a test points it elsewhere.
    MetadataRecorder(platform::Size resolution, int64_t frameRate,
        std::filesystem::path spillFolder = CursorSpillFile::defaultFolder());
    ~MetadataRecorder();
    MetadataRecorder(const MetadataRecorder&) = delete;
    MetadataRecorder& operator=(const MetadataRecorder&) = delete;

    bool isRecording() const { return m_isRecording; }
    void setIsRecording(bool recording) { m_isRecording = recording; }
    const TimeProvider& timeProvider() const { return m_timeProvider; }
    void setTimeProvider(TimeProvider provider) { m_timeProvider = std::move(provider); }

    // Starts collecting (again): empties the five event lists, keeps duration, resolution,
    // frame rate and background, and opens a new spill file.
    void startRecording(std::chrono::system_clock::time_point at);
    // Ends collecting and builds the final metadata with the cursor samples of the whole
    // recording and the given duration in seconds. A second stop only sets the duration.
    void stopRecording(double duration);

    // `at` is normalised with the origin at the bottom left, as live click zoom passes it.
    void recordZoomEvent(platform::Point at, double level, double duration,
        EasingFunction easing = EasingFunction::easeInOut);
    void recordCameraPosition(
        platform::Rect frame, EasingFunction easing = EasingFunction::easeInOut);
    // Clicks and samples are normalised with the origin at the top left.
    void recordCursorClick(platform::Point at, ClickType clickType);
    void recordCursorPosition(platform::Point atTopLeft);
    void setBackgroundSettings(const BackgroundSettings& settings);

    // A copy; before stop its cursor positions are empty.
    RecordingMetadata getCurrentMetadata() const { return m_metadata; }

    // Writes the metadata file (pretty-printed, sorted keys). Throws MetadataRecorderError
    // while recording; an encoding or file error reaches the caller unchanged. An existing file
    // is replaced only once the new text is wholly on disk.
    void saveMetadata(const std::filesystem::path& path) const;
    static RecordingMetadata loadMetadata(const std::filesystem::path& path);

private:
    std::optional<double> currentTimestamp() const;

    void setupCursorTempFile();
    void closeCursorTempFile();
    void flushCursorBufferToDisk();
    std::vector<CursorPosition> loadAllCursorPositions();
    void cleanupCursorTempFile();

    RecordingMetadata m_metadata;
    std::optional<std::chrono::system_clock::time_point> m_recordingStartTime;
    bool m_isRecording = false;
    TimeProvider m_timeProvider;
    std::vector<CursorPosition> m_cursorBuffer;
    // Holds both the spill file's path and its descriptor; null when there is no path.
    std::unique_ptr<CursorSpillFile> m_cursorTempFile;
    std::size_t m_cursorPositionsOnDisk = 0;
    std::filesystem::path m_spillFolder;
};

} // namespace qv
