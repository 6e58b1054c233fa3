#pragma once
// Turns a content filter into pictures: one grab per call, on the capture thread that owns it
// (the constructor may run on another thread first). Display filters keep their window list
// fresh on a thread of their own (ShareableContentRefresher).
// A display without hidden windows is one read of the root (through MIT-SHM, else plain
// GetImage); where hidden windows lie, the screen's own stacking beneath them (the root's
// children, each through its shape) is read from Composite window pixmaps; a background colour
// or a choice of windows compose the whole picture from the listed windows' pixmaps in stacking
// order; one window is read from its own pixmap, so a covered window still shows. Without
// Composite every piece is read from the screen as it shows.
// Scaling goes through libswscale; the cursor comes from XFixes, when the server has it.

#include "platform/core/PixelBufferPool.h"
#include "platform/core/SampleBuffer.h"
#include "platform/x11/CaptureStreamError.h"
#include "platform/x11/ContentFilter.h"
#include "platform/x11/StreamConfiguration.h"

#include <memory>
#include <optional>
#include <vector>

namespace qv::platform {

class ScreenGrabber {
public:
    struct Frame {
        PixelBufferRef pixels;
        ScreenFrameInfo info;
        // When the server read the picture, on HostClock (ns): on a loaded machine that can be
        // long after the grab began. None when the server does not tell (see ServerClock).
        std::optional<int64_t> readAt;
        // The windows of the window list this picture was made with that the filter left out
        // (display filters; the list lags new windows by up to half a second).
        std::vector<uint32_t> leftOut;
    };

    // Connects to the X server and checks the filter can be captured; throws CaptureStreamError.
    // With `knowsOwnHiddenWindows`, a display filter's window lists hold every window of this
    // process while it is unmapped too, so one made before a list and shown after it is known
    // from its first picture (a capture that leaves out all of ours, as the magnifier's does).
    explicit ScreenGrabber(ContentFilter filter, bool knowsOwnHiddenWindows = false);
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // One picture with the given settings. None when there is nothing to show this time (the
    // window is unmapped). Throws CaptureStreamError when the content is gone for good.
    std::optional<Frame> grab(const StreamConfiguration& configuration);

    // Pays up front for what would make the first frames late: a grab whose picture is dropped
    // (the server's first read, the shared segment's pages on both sides) and a few buffers of
    // the output size. Call before pacing starts. Throws as grab() does.
    void prepare(const StreamConfiguration& configuration);

    // The pixel size a grab produces for these settings: the output size evened down, or the
    // content's size when the settings give none.
    static int evenDown(int value) { return value < 2 ? 2 : value & ~1; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv::platform
