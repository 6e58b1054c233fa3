/*
 * Runs one screen capture from content snapshot to delivered samples. Content is loaded or set
 * first, then createFilter() remembers the mode and builds a filter, and configureStream() stores
 * that filter with the stream settings. prepareCapture() may ready a stream ahead of time, and
 * startCapture() uses it or makes a new one. Samples arrive on the stream's threads and pass
 * through a shared, locked state to the handlers set by the owner. The mode, filter and snapshot
 * lie outside that lock. The geometry part translates between top-left and bottom-left coordinates
 * to tell where on the desktop the capture lies.
 */
#include "capture/ScreenCaptureEngine.h"

#include "capture/ContentFilterRules.h"
#include "capture/HiddenApplicationsList.h"
#include "model/AreaPictureSide.h"
#include "model/Constants.h"
#include "model/RecordingError.h"
#include "platform/core/Console.h"
#include "platform/core/Guarded.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/x11/CaptureStream.h"
#include "platform/x11/ShareableContentProvider.h"
#include "services/ScreenRecordingPermission.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

using platform::CaptureStream;
using platform::CaptureStreamError;
using platform::ContentFilter;
using platform::MediaTime;
using platform::Rect;
using platform::SampleBufferRef;
using platform::ShareableContentSnapshot;
using platform::ShareableDisplay;
using platform::ShareableWindow;
using platform::StreamConfiguration;

namespace {

// Encoders refuse odd frame sizes.
int evenDown(int value)
{
    // 1081 becomes 1080 and 1 becomes 0; zero and negative values give 0.
    return value > 0 ? value - value % 2 : 0;
}

// The other platform's global bottom-left conversion of a rectangle given in top-left global
// coordinates, relative to a display's top-left frame t and bottom-left frame b.
Rect globalBottomLeftRect(const Rect& r, const Rect& t, const Rect& b)
{
    // The offset from the display's top edge becomes an offset from its bottom edge. A 200 by 100
    // rectangle at (100, 50) on a 1920 by 1080 display whose two frames start at (0, 0) lands at y
    // 1080 - 100 - 50 = 930, with x still 100.
    return Rect(b.minX() + (r.minX() - t.minX()),
        b.minY() + (t.height - r.height - (r.minY() - t.minY())), r.width, r.height);
}

// The smallest rectangle around both, gaps included: 10 by 10 at (0, 0) and 10 by 10 at (20, 5)
// give 30 by 15 at (0, 0).
Rect unite(const Rect& a, const Rect& b)
{
    double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// What the owner's thread and the capture and sound threads share; behind one lock.
struct StreamState {
    std::optional<StreamConfiguration> configuration;
    ScreenCaptureEngine::SampleHandler frameHandler;
    ScreenCaptureEngine::SampleHandler audioHandler;
    ScreenCaptureEngine::ErrorHandler errorHandler;
    // Stays set when the stream stops by itself, since handleStop() only clears isCapturing;
    // stopCapture() or the next startCapture() lets go of it.
    std::shared_ptr<CaptureStream> stream;
    bool isCapturing = false;
    CircularBuffer<MediaTime> frameTimingBuffer { static_cast<size_t>(
        Constants::frameTimingBufferSize) };
    std::optional<MediaTime> lastPTS;
};

} // namespace

struct ScreenCaptureEngine::Shared {
    platform::Guarded<StreamState> state;

    // A window that outgrows or shrinks below the stream is fitted into it by the stream
    // (scalesToFit), centred on the background: the stream keeps the movie's size, so no frame
    // is stretched to another shape.
    void handleVideoFrame(const SampleBufferRef& sample);
    void handleStop(const CaptureStreamError& error);
};

void ScreenCaptureEngine::Shared::handleVideoFrame(const SampleBufferRef& sample)
{
    // Samples without frame information or with any status but complete end here, so they reach
    // neither the timing ring nor the frame handler.
    const auto& info = sample->frameInfo();
    if (!info || info->status != platform::FrameStatus::complete)
        return;
    const MediaTime time = sample->presentationTime();
    // The handler is copied under the lock and called after it is released, so it may call back
    // into the engine without blocking itself. The price is that a handler replaced at that moment
    // can still receive this one frame.
    SampleHandler handler = state.with([&](StreamState& s) {
        s.frameTimingBuffer.append(time);
        s.lastPTS = time;
        return s.frameHandler;
    });
    if (handler)
        handler(sample);
}

void ScreenCaptureEngine::Shared::handleStop(const CaptureStreamError& error)
{
    platform::consoleLine("ScreenCaptureEngine: Stream stopped with error: " + error.domain() + " ("
        + std::to_string(static_cast<int>(error.code())) + ") - " + error.what());
    if (!error.userInfo().empty()) {
        std::string info = "[";
        for (const auto& [key, value] : error.userInfo()) {
            // The opening bracket already counts as one character, so a length above 1 means an
            // entry was written before and a comma is due.
            if (info.size() > 1)
                info += ", ";
            info += "\"" + key + "\": \"" + value + "\"";
        }
        platform::consoleLine("   userInfo: " + info + "]");
    }
    // The flag drops before the error handler runs, so a handler that asks isCapturing() isn't
    // told true because of the stream that just ended.
    ErrorHandler handler = state.with([](StreamState& s) {
        s.isCapturing = false;
        return s.errorHandler;
    });
    if (handler)
        handler(error);
}

ScreenCaptureEngine::ScreenCaptureEngine()
    : m_shared(std::make_shared<Shared>())
{
    // Our own windows must carry our identifier in every content load, the stream's included.
    platform::ShareableContentProvider::setOwnApplication(
        Constants::bundleIdentifier(), std::string(Constants::WindowTitle::modeSelection));
}

ScreenCaptureEngine::~ScreenCaptureEngine()
{
    // No stop of our own: the owner stops the stream first. A stream still running goes with
    // the last reference to the shared state.
}

std::optional<StreamConfiguration> ScreenCaptureEngine::configuration() const
{
    return m_shared->state.get(&StreamState::configuration);
}
// Only stores the value. A running stream takes new settings through updateConfiguration(), and a
// prepared one when startCapture() hands them over.
void ScreenCaptureEngine::setConfiguration(std::optional<StreamConfiguration> configuration)
{
    m_shared->state.set(&StreamState::configuration, std::move(configuration));
}
ScreenCaptureEngine::SampleHandler ScreenCaptureEngine::frameHandler() const
{
    return m_shared->state.get(&StreamState::frameHandler);
}
// The handler is looked up for each frame, so a change applies from the next frame on, even during
// a capture. An empty handler drops the frames, though their times are still recorded.
void ScreenCaptureEngine::setFrameHandler(SampleHandler handler)
{
    m_shared->state.set(&StreamState::frameHandler, std::move(handler));
}
ScreenCaptureEngine::SampleHandler ScreenCaptureEngine::audioHandler() const
{
    return m_shared->state.get(&StreamState::audioHandler);
}
void ScreenCaptureEngine::setAudioHandler(SampleHandler handler)
{
    m_shared->state.set(&StreamState::audioHandler, std::move(handler));
}
ScreenCaptureEngine::ErrorHandler ScreenCaptureEngine::errorHandler() const
{
    return m_shared->state.get(&StreamState::errorHandler);
}
void ScreenCaptureEngine::setErrorHandler(ErrorHandler handler)
{
    m_shared->state.set(&StreamState::errorHandler, std::move(handler));
}
bool ScreenCaptureEngine::isCapturing() const
{
    return m_shared->state.get(&StreamState::isCapturing);
}
void ScreenCaptureEngine::setIsCapturing(bool capturing)
{
    m_shared->state.set(&StreamState::isCapturing, capturing);
}
// Returns a copy made under the lock. The times come in the ring's storage order, so once it has
// wrapped the first element isn't necessarily the oldest; sort them before measuring intervals.
std::vector<MediaTime> ScreenCaptureEngine::frameTimes() const
{
    return m_shared->state.with(
        [](const StreamState& s) { return s.frameTimingBuffer.getArray(); });
}
// The time of the latest complete frame; none before the first one arrives, and cleared by
// stopCapture().
std::optional<MediaTime> ScreenCaptureEngine::lastPTS() const
{
    return m_shared->state.get(&StreamState::lastPTS);
}

// MARK: content

QCoro::Task<> ScreenCaptureEngine::updateAvailableContent()
{
    // Comes before the load, so if this throws, the snapshot from an earlier call is kept.
    co_await ScreenRecordingPermission::ensureAuthorized();
    platform::ShareableContentOptions options;
    options.onScreenWindowsOnly = true;
    options.ownBundleIdentifier = Constants::bundleIdentifier();
    options.ownApplicationName = std::string(Constants::WindowTitle::modeSelection);
    m_availableContent = platform::ShareableContentProvider::load(options);
    if (m_availableContent->displays.empty())
        throw RecordingError::captureDeviceUnavailable();
    co_return;
}

void ScreenCaptureEngine::setAvailableContent(ShareableContentSnapshot content)
{
    m_availableContent = std::move(content);
}

bool ScreenCaptureEngine::hasAvailableContent() const
{
    return m_availableContent.has_value();
}

// MARK: filters

ContentFilter ScreenCaptureEngine::createFilter(
    const RecordingMode& mode, const RecordingConfiguration& configuration)
{
    if (!m_availableContent)
        throw RecordingError::invalidConfiguration("Available content not loaded");
    // Remembered because a filter alone doesn't tell which mode it came from.
    // getDisplayFromFilter() and captureRectInScreenSpace() go by this value, so they answer for
    // the latest createFilter() call.
    m_mode = mode;
    // Only display recordings leave out the applications the user hid.
    const bool display = mode.kind() == RecordingMode::Kind::screen
        || mode.kind() == RecordingMode::Kind::screenArea;
    // Read from the settings anew for each filter, so a change to the hidden list shows up in the
    // next filter, not in one already built.
    const auto hidden = display
        ? HiddenApplicationsList::excludedBundleIDs(platform::SettingsStore::shared())
        : std::vector<std::string> {};
    return ContentFilterRules::forMode(
        mode, *m_availableContent, configuration.backgroundColor, hidden);
}

// MARK: displays

std::optional<ShareableDisplay> ScreenCaptureEngine::getDisplayFromFilter(
    const ContentFilter& filter) const
{
    // The two display modes carry their display themselves, so they are answered without a
    // snapshot and whatever the filter says.
    if (m_mode) {
        if (const auto* screen = m_mode->as<RecordingMode::Screen>())
            return screen->display;
        if (const auto* area = m_mode->as<RecordingMode::ScreenArea>())
            return area->display;
    }
    if (!m_availableContent || m_availableContent->displays.empty())
        return std::nullopt;
    // For a single window the display is worked out from the window's position; other filters name
    // theirs.
    if (filter.kind() == ContentFilter::Kind::window)
        return ContentFilterRules::getDisplay(std::optional(filter.window()), *m_availableContent);
    return filter.display();
}

std::optional<ShareableDisplay> ScreenCaptureEngine::mainDisplay() const
{
    if (!m_availableContent)
        return std::nullopt;
    return platform::GlobalOrigin::display(m_availableContent->displays);
}

std::optional<platform::GlobalOrigin> ScreenCaptureEngine::globalOrigin() const
{
    if (!m_availableContent)
        return std::nullopt;
    return platform::GlobalOrigin::of(m_availableContent->displays);
}

std::optional<Rect> ScreenCaptureEngine::screenFrame(
    const std::optional<ShareableDisplay>& display) const
{
    const auto origin = globalOrigin();
    if (!display || !origin)
        return std::nullopt;
    return origin->fromScreen(display->frame);
}

// Flips a rectangle relative to the display between bottom-left and top-left origin. On a display
// 1080 high, a rectangle 200 high at y 100 moves to y 1080 - 200 - 100 = 780, and flipping again
// gives 100 back. The display's own position isn't added, and without a display the rectangle
// returns unchanged.
Rect ScreenCaptureEngine::convertToScreenCoordinates(
    const Rect& rect, const std::optional<ShareableDisplay>& display)
{
    if (!display)
        return rect;
    return Rect(rect.x, display->frame.height - rect.height - rect.y, rect.width, rect.height);
}

StreamConfiguration::Color ScreenCaptureEngine::getBackgroundColor(BackgroundType type)
{
    // Scales 0 to 255 components to the 0 to 1 range with full opacity; the clear background
    // bypasses it because it needs alpha 0.
    auto rgb = [](int r, int g, int b) {
        return StreamConfiguration::Color { r / 255.0, g / 255.0, b / 255.0, 1.0 };
    };
    // The named colours of the desktop's standard palette.
    switch (type) {
    case BackgroundType::clear:
        return { 0, 0, 0, 0 };
    case BackgroundType::black:
        return rgb(0, 0, 0);
    case BackgroundType::white:
        return rgb(255, 255, 255);
    case BackgroundType::gray:
        return rgb(154, 153, 150);
    case BackgroundType::yellow:
        return rgb(246, 211, 45);
    case BackgroundType::orange:
        return rgb(255, 120, 0);
    case BackgroundType::green:
        return rgb(51, 209, 122);
    case BackgroundType::blue:
        return rgb(53, 132, 228);
    case BackgroundType::red:
        return rgb(224, 27, 36);
    case BackgroundType::wallpaper:
    // Neither has a fixed colour here, so both give opaque black.
    case BackgroundType::custom:
        return rgb(0, 0, 0);
    }
    return rgb(0, 0, 0);
}

// MARK: stream

void ScreenCaptureEngine::configureStream(const ContentFilter& filter, const RecordingMode& mode,
    ResolutionMode resolution, int frameRate, bool showCursor, BackgroundType backgroundColor,
    bool recordAudio)
{
    // High resolution multiplies points by the filter's pixel scale, low halves them, and any
    // other mode takes them one to one. Content 1513.6 wide at scale 2 gives 3026 in high, 756 in
    // low (from 756.5) and 1512 otherwise, because the fraction goes before scaling and the result
    // is then made even.
    const double p = resolution == ResolutionMode::high ? filter.pointPixelScale() : 1.0;
    const double f = resolution == ResolutionMode::low ? 0.5 : 1.0;
    StreamConfiguration config;
    const Rect content = filter.contentRect();
    // Both checks stand before the casts to int below, where a double outside int's range has no
    // defined result. They also precede any change to the members, so a throw leaves the earlier
    // filter, configuration and prepared stream in place.
    if (!ContentFilter::isCapturable(content))
        throw RecordingError::invalidConfiguration(
            "The captured content lies outside what can be captured");
    const auto* area = mode.as<RecordingMode::ScreenArea>();
    if (area && (!ContentFilter::isCapturable(area->rect) || area->rect.isEmpty()))
        throw RecordingError::invalidConfiguration(
            "The recording area is not a rectangle that can be captured");
    config.width = evenDown(static_cast<int>(std::trunc(content.width) * p * f));
    config.height = evenDown(static_cast<int>(std::trunc(content.height) * p * f));
    if (mode.kind() == RecordingMode::Kind::window)
        config.scalesToFit = true;
    config.showsCursor = showCursor;
    if (backgroundColor != BackgroundType::wallpaper)
        config.backgroundColor = getBackgroundColor(backgroundColor);
    config.pixelFormat = StreamConfiguration::kPixelFormatBGRA;
    config.colorSpaceName = "sRGB";
    // The rate is held between 15 and 60 frames a second: 120 gives an interval of 1/60 s and 5
    // gives 1/15 s.
    config.minimumFrameInterval = MediaTime(1, std::clamp(frameRate, 15, 60));
    config.capturesAudio = recordAudio;
    config.sampleRate = Constants::defaultSampleRate;
    config.channelCount = Constants::defaultChannelCount;
    // An area recording replaces the size computed from the whole content by the area's own. The
    // area is measured from the display's bottom-left corner while the stream crops from the top
    // left, hence the flip.
    if (area) {
        const Rect& a = area->rect;
        config.sourceRect = convertToScreenCoordinates(a, getDisplayFromFilter(filter));
        config.width = static_cast<int>(areaPictureSide(a.width, resolution, p));
        config.height = static_cast<int>(areaPictureSide(a.height, resolution, p));
    }
    setConfiguration(config);
    m_filter = filter;
    m_preparedStream.reset(); // prepared for the settings before these
}

void ScreenCaptureEngine::prepareCapture()
{
    auto config = configuration();
    // Preparing is optional: without a filter or configuration it does nothing, and startCapture()
    // is the one that throws for that.
    if (!m_filter || !config)
        return;
    auto stream = std::make_shared<CaptureStream>(*m_filter, *config);
    try {
        stream->prepare();
    } catch (const CaptureStreamError& error) {
        // A failure is only logged. The new stream is dropped before it reaches the member, so
        // startCapture() doesn't receive one that failed to prepare.
        platform::consoleLine(std::string("⚠️ Screen capture not prepared: ") + error.what());
        return;
    }
    m_preparedStream = std::move(stream);
}

QCoro::Task<> ScreenCaptureEngine::startCapture()
{
    auto config = configuration();
    if (!m_filter || !config)
        throw RecordingError::invalidConfiguration(
            "Filter and configuration must be set before starting capture");
    // A prepared stream takes settings changed since; a fresh one is made otherwise.
    auto stream = std::exchange(m_preparedStream, nullptr);
    if (stream)
        stream->updateConfiguration(*config);
    else
        stream = std::make_shared<CaptureStream>(*m_filter, *config);
    // The shared state owns the stream and the stream owns these handlers, so a strong pointer
    // would form a cycle that keeps both alive. With a weak one, samples arriving after the state
    // is gone are ignored.
    std::weak_ptr<Shared> weak = m_shared;
    // Both handlers are in place before start(), so the first sample or an early stop has
    // somewhere to go.
    stream->setOutputHandler(
        [weak](const SampleBufferRef& sample, platform::StreamOutputType type) {
            auto shared = weak.lock();
            if (!shared || !sample)
                return;
            if (type == platform::StreamOutputType::screen) {
                shared->handleVideoFrame(sample);
            } else {
                // Output of any type but screen is treated as sound. As with frames, the handler
                // is copied out first and runs without the lock.
                SampleHandler handler = shared->state.get(&StreamState::audioHandler);
                if (handler)
                    handler(sample);
            }
        });
    stream->setStopHandler([weak](const CaptureStreamError& error) {
        if (auto shared = weak.lock())
            shared->handleStop(error);
    });
    // Only the swap happens under the lock. The old stream is released afterwards because its
    // handlers take the same lock, and ending it while holding that lock could leave the two
    // waiting on each other.
    auto previous
        = m_shared->state.with([&](StreamState& s) { return std::exchange(s.stream, stream); });
    previous.reset(); // a stream being replaced stops here
    stream->start();
    setIsCapturing(true);
    co_return;
}

QCoro::Task<> ScreenCaptureEngine::stopCapture()
{
    // This copy keeps the stream alive through stop(), which runs outside the lock because the
    // stream's handlers need it. It also makes the reset below drop a reference rather than
    // destroy the stream while the lock is held. Without a stream the call does nothing.
    auto stream = m_shared->state.get(&StreamState::stream);
    if (!stream)
        co_return;
    stream->stop();
    // Runs after stop(), so times recorded while the stream was stopping are cleared as well. The
    // configuration and the handlers stay for the next start.
    m_shared->state.with([](StreamState& s) {
        s.stream.reset();
        s.isCapturing = false;
        s.lastPTS.reset();
        s.frameTimingBuffer.clear();
    });
}

QCoro::Task<> ScreenCaptureEngine::updateConfiguration(StreamConfiguration configuration)
{
    auto stream = m_shared->state.get(&StreamState::stream);
    if (!stream)
        throw RecordingError::invalidConfiguration("No active stream");
    // The stream comes first: if it throws, the stored configuration still holds the earlier
    // settings.
    stream->updateConfiguration(configuration);
    setConfiguration(configuration);
    co_return;
}

// MARK: geometry

std::optional<Rect> ScreenCaptureEngine::convertScreenCaptureKitRectToGlobalBottomLeft(
    const Rect& rect, const ShareableDisplay& display) const
{
    // Stays a default rectangle when no content is loaded, as there is then no global origin to
    // convert with. The result always has a value, despite the optional type.
    Rect b;
    if (auto frame = screenFrame(display))
        b = *frame;
    else if (auto main = screenFrame(mainDisplay()))
        b = *main;
    return globalBottomLeftRect(rect, display.frame, b);
}

std::optional<Rect> ScreenCaptureEngine::captureRectInScreenSpace() const
{
    if (!m_filter)
        return std::nullopt;
    const auto d = getDisplayFromFilter(*m_filter);
    Rect s;
    if (auto frame = screenFrame(d))
        s = *frame;
    else if (auto main = screenFrame(mainDisplay()))
        s = *main;

    // The answer when the mode gives no rectangle of its own: the stream's crop if one is set,
    // else the filter's content. A sourceRect equal to Rect() counts as no crop. Without a
    // display, a frame of the same size at (0, 0) stands in for its top-left frame.
    auto fallback = [&]() -> Rect {
        auto config = configuration();
        Rect r = config && !(config->sourceRect == Rect()) ? config->sourceRect
                                                           : m_filter->contentRect();
        Rect t = d ? d->frame : Rect(0, 0, s.width, s.height);
        return globalBottomLeftRect(r, t, s);
    };
    // Each window is converted on the display that holds most of it, which can differ from the
    // filter's display. The latter serves only when the snapshot is missing or has no displays.
    auto windowRect = [&](const ShareableWindow& window) -> std::optional<Rect> {
        std::optional<ShareableDisplay> e;
        if (m_availableContent)
            e = ContentFilterRules::getDisplay(std::optional(window), *m_availableContent);
        if (!e)
            e = d;
        if (!e)
            return std::nullopt;
        return convertScreenCaptureKitRectToGlobalBottomLeft(window.frame, *e);
    };

    if (!m_mode)
        return fallback();
    if (const auto* screen = m_mode->as<RecordingMode::Screen>())
        return screenFrame(screen->display).value_or(s);
    if (const auto* area = m_mode->as<RecordingMode::ScreenArea>()) {
        Rect b = screenFrame(area->display).value_or(s);
        // The area is already measured from the bottom left, so it is shifted and not flipped:
        // (100, 50) on a display whose frame starts at (1920, 0) becomes (2020, 50).
        return Rect(b.minX() + area->rect.minX(), b.minY() + area->rect.minY(), area->rect.width,
            area->rect.height);
    }
    if (const auto* window = m_mode->as<RecordingMode::Window>()) {
        if (auto r = windowRect(window->window))
            return r;
        return fallback();
    }
    if (const auto* windows = m_mode->as<RecordingMode::Windows>()) {
        // Grows to enclose each window that could be placed, across displays if need be. It stays
        // empty when there are no windows or none could be placed, and the fallback answers then.
        std::optional<Rect> all;
        for (const auto& w : windows->windows)
            if (auto r = windowRect(w))
                all = all ? unite(*all, *r) : *r;
        return all ? *all : fallback();
    }
    // Application recordings, among others, end here, so they report the crop or the filter's
    // content rather than the bounds of their windows.
    return fallback();
}

} // namespace qv
