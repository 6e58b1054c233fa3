#pragma once
// The picture and system-audio source of display, area, window and application recordings.
// It keeps a snapshot of the shareable content, turns a recording mode into one content filter,
// configures and runs one capture stream, and hands the stream's buffers to the closures its
// owner installs.
//
// Threads: created, configured and prepared on the preparation's worker or the main thread,
// then started and stopped on the main thread (the coordinator's tasks). frameHandler runs on the
// stream's capture thread ("qv.screencap"), audioHandler on the sound server's loop thread
// ("qv-pulse"), errorHandler on the capture thread, also when system audio failed. A handler may
// stop the capture (stopCapture() completes at once) or drop the engine; dropping the last
// reference is safe on any thread.
//
// A window recording's stream keeps the size it was configured with, the movie's: a window that
// grows or shrinks is fitted into it, proportions kept, centred on the background colour.

#include "capture/CircularBuffer.h"
#include "model/BackgroundType.h"
#include "model/RecordingConfiguration.h"
#include "model/RecordingMode.h"
#include "model/ResolutionMode.h"
#include "platform/core/GlobalOrigin.h"
#include "platform/core/SampleBuffer.h"
#include "platform/core/ShareableContent.h"
#include "platform/x11/CaptureStreamError.h"
#include "platform/x11/ContentFilter.h"
#include "platform/x11/StreamConfiguration.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv::platform {
class CaptureStream;
}

namespace qv {

class ScreenCaptureEngine {
public:
    using SampleHandler = std::function<void(const platform::SampleBufferRef&)>;
    using ErrorHandler = std::function<void(const platform::CaptureStreamError&)>;

    ScreenCaptureEngine();
    // Releases what it holds; its owner stops a running stream first.
    ~ScreenCaptureEngine();
    ScreenCaptureEngine(const ScreenCaptureEngine&) = delete;
    ScreenCaptureEngine& operator=(const ScreenCaptureEngine&) = delete;

    std::optional<platform::StreamConfiguration> configuration() const;
    void setConfiguration(std::optional<platform::StreamConfiguration> configuration);
    SampleHandler frameHandler() const;
    void setFrameHandler(SampleHandler handler);
    SampleHandler audioHandler() const;
    void setAudioHandler(SampleHandler handler);
    ErrorHandler errorHandler() const;
    void setErrorHandler(ErrorHandler handler);
    bool isCapturing() const;
    void setIsCapturing(bool capturing);

    // Loads the content (on-screen windows, desktop windows kept); throws
    // RecordingError::captureDeviceUnavailable when it lists no display (it stays stored).
    QCoro::Task<> updateAvailableContent();
    void setAvailableContent(platform::ShareableContentSnapshot content);
    bool hasAvailableContent() const;

    // The filter of a recording mode (ContentFilterRules) over the loaded content; throws
    // RecordingError.
    platform::ContentFilter createFilter(
        const RecordingMode& mode, const RecordingConfiguration& configuration);
    void configureStream(const platform::ContentFilter& filter, const RecordingMode& mode,
        ResolutionMode resolution, int frameRate, bool showCursor, BackgroundType backgroundColor,
        bool recordAudio);

    // Builds the configured stream and pays for its first grab now, so that startCapture()
    // delivers a frame at once: the preparation's worker calls it, before the recording shows
    // as started. A failure is left for startCapture() to meet and report.
    void prepareCapture();
    QCoro::Task<> startCapture();
    QCoro::Task<> stopCapture();
    QCoro::Task<> updateConfiguration(platform::StreamConfiguration configuration);

    // The captured area in global points (platform::GlobalOrigin: from the bottom left of the
    // primary display, else the first); none before configureStream().
    std::optional<platform::Rect> captureRectInScreenSpace() const;
    // The origin of those points, from the loaded content; the pointer's positions of a
    // recording are measured from it too. None before the content is loaded.
    std::optional<platform::GlobalOrigin> globalOrigin() const;
    std::optional<platform::Rect> convertScreenCaptureKitRectToGlobalBottomLeft(
        const platform::Rect& rect, const platform::ShareableDisplay& display) const;

    // The colour a background choice paints behind the captured windows.
    static platform::StreamConfiguration::Color getBackgroundColor(BackgroundType type);

    // What the engine has seen of the frames it delivered (for diagnostics and tests).
    std::vector<platform::MediaTime> frameTimes() const;
    std::optional<platform::MediaTime> lastPTS() const;

private:
    struct Shared;

    std::optional<platform::ShareableDisplay> getDisplayFromFilter(
        const platform::ContentFilter& filter) const;
    // The display's frame in global bottom-left coordinates (flipped against the primary).
    std::optional<platform::Rect> screenFrame(
        const std::optional<platform::ShareableDisplay>& display) const;
    std::optional<platform::ShareableDisplay> mainDisplay() const;
    static platform::Rect convertToScreenCoordinates(
        const platform::Rect& rect, const std::optional<platform::ShareableDisplay>& display);

private:
    std::optional<platform::ShareableContentSnapshot> m_availableContent;
    std::optional<RecordingMode> m_mode;
    std::optional<platform::ContentFilter> m_filter;
    std::shared_ptr<platform::CaptureStream> m_preparedStream;
    std::shared_ptr<Shared> m_shared;
};

} // namespace qv
