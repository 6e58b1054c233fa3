// The player view's own trimming, and the trimmed export it ends in.

#include "editing/VideoTrimmerViewModel.h"
#include "platform/core/Console.h"
#include "platform/core/MainThread.h"

#include <QPointer>
#include <QTimer>

namespace qv {

using platform::consoleLine;
using platform::PlayerView;

// Checks what the export needs and passes the work to m_trimmedExporter. Both failures reach the
// completion before this method returns, with -2 for a missing item, asset or path and -3 when no
// exporter is set.
void VideoTrimmerViewModel::exportTrimmedVideo(ExportCompletion completion)
{
    if (!m_playerItem || !m_asset || !m_fileURL) {
        completion(platform::MediaError { kErrorDomain, -2, "Missing required data" });
        return;
    }
    if (!m_trimmedExporter) {
        completion(platform::MediaError { kErrorDomain, -3, "Failed to create export session" });
        return;
    }
    m_trimmedExporter(*this, std::move(completion));
}

// The completion gets true only after a finished export. A view that cannot trim, a cancelled trim
// and a failed export all give false.
void VideoTrimmerViewModel::beginTrimming(std::function<void(bool)> completion)
{
    if (!m_playerView->canBeginTrimming()) {
        completion(false);
        return;
    }
    // Raised before the view is asked, so that a callback arriving at once still lowers it last.
    write(m_isTrimming, true, &VideoTrimmerViewModel::isTrimmingChanged);
    QPointer<VideoTrimmerViewModel> self(this);
    m_playerView->beginTrimming([self, completion](PlayerView::TrimResult result) {
        if (!self)
            return;
        // Lowered before the export starts: the flag covers the trimming in the view, not the
        // export after it.
        self->write(self->m_isTrimming, false, &VideoTrimmerViewModel::isTrimmingChanged);
        if (result != PlayerView::TrimResult::okButton) {
            completion(false);
            return;
        }
        // Captures only the completion, so the export's outcome is reported even if the model is
        // gone by then.
        self->exportTrimmedVideo([completion](ExportResult exported) {
            if (const auto* error = std::get_if<platform::MediaError>(&exported)) {
                consoleLine("Export failed: " + error->message);
                completion(false);
                return;
            }
            completion(true);
        });
    });
}

// Takes no completion; the outcome shows in the window and in m_exportSuccess. Cancelling or a
// failed export closes the window at once, a successful export after a short delay. If trimming
// cannot begin or is already under way, only the console is told.
void VideoTrimmerViewModel::autoStartTrimming()
{
    if (!m_playerView->canBeginTrimming()) {
        consoleLine("❌ Cannot begin trimming - canBeginTrimming is false");
        return;
    }
    // Keeps a second call from starting the view's trimming again while the first is still open.
    if (m_isTrimming) {
        consoleLine("⚠️ Already trimming");
        return;
    }
    consoleLine("🎬 Starting trimming mode...");
    write(m_isTrimming, true, &VideoTrimmerViewModel::isTrimmingChanged);
    QPointer<VideoTrimmerViewModel> self(this);
    m_playerView->beginTrimming([self](PlayerView::TrimResult result) {
        if (!self)
            return;
        const bool ok = result == PlayerView::TrimResult::okButton;
        consoleLine(std::string("📝 Trimming completed with result: ") + (ok ? "OK" : "Cancel"));
        self->write(self->m_isTrimming, false, &VideoTrimmerViewModel::isTrimmingChanged);
        if (!ok) {
            if (self->m_window)
                self->m_window->close();
            return;
        }
        self->exportTrimmedVideo([self](ExportResult exported) {
            if (!self)
                return;
            if (const auto* error = std::get_if<platform::MediaError>(&exported)) {
                consoleLine("Export failed: " + error->message);
                if (self->m_window)
                    self->m_window->close();
                return;
            }
            // Copied out because the announcement queued below may run after the exported argument
            // is gone.
            const std::filesystem::path url = std::get<std::filesystem::path>(exported);
            consoleLine("Trimmed video exported successfully to: " + url.string());
            // Announced before the window closes: the close waits 0.3 s.
            platform::runOnMain([self, url] {
                if (self && self->m_exportSuccess)
                    self->m_exportSuccess(url);
            });
            // With the model as context object, Qt skips the call if the model is destroyed during
            // the wait. The window is tested again as it may have gone in the meantime.
            QTimer::singleShot(300, self.data(), [self] {
                if (self && self->m_window)
                    self->m_window->close();
            });
        });
    });
}

} // namespace qv
