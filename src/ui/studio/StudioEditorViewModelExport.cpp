// The studio editor's export: the active segments of the loaded movie, in list order, joined
// into one movie through the exports' cut list.

#include "ui/studio/StudioEditorViewModel.h"

#include "export/CutListExporter.h"
#include "platform/core/Console.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerItem.h"
#include "services/FileReveal.h"

#include <QPointer>

namespace qv::ui {

using platform::consoleLine;

void StudioEditorViewModel::exportVideo(const std::filesystem::path& url)
{
    const auto item = m_player ? m_player->currentItem() : nullptr;
    if (!item || !item->asset()) {
        setErrorMessage("No video to export");
        emit exportFailed(QStringLiteral("No video to export"));
        return;
    }
    CutListExporter::Request request;
    request.source = item->asset()->url();
    for (const TimelineSegment& segment : m_segments)
        if (segment.isActive)
            request.ranges.push_back({ segment.startTime(), segment.endTime() });
    if (request.ranges.empty()) {
        setErrorMessage("Export error: No active segments to export");
        emit exportFailed(QStringLiteral("No active segments to export"));
        return;
    }
    setIsExporting(true);
    setErrorMessage(std::nullopt);
    m_exportProgress = 0;
    emit exportProgressChanged();

    request.outputURL = url;
    request.container = platform::ContainerType::quickTime;
    request.replaceExisting = true; // the user agreed to replace it in the save dialog
    request.startLine = "🚀 Starting export to " + url.string();
    // The model may go with its window while the export runs; the export still ends and shows
    // its file.
    QPointer<StudioEditorViewModel> self(this);
    CutListExporter::exportCutList(
        std::move(request), nullptr, [self, url, reveal = m_revealsExports](ExportResult result) {
            const auto* failure = std::get_if<ExportError>(&result);
            if (self)
                self->setIsExporting(false);
            if (!failure) {
                consoleLine("✅ Export completed successfully");
                if (reveal)
                    FileReveal::reveal(url);
                return;
            }
            // The source's own problems come before any writing; the rest is the writing failing.
            if (failure->domain != ExportError::kMediaDomain) {
                if (self) {
                    self->setErrorMessage("Export error: " + failure->localizedDescription());
                    emit self->exportFailed(
                        QString::fromStdString(failure->localizedDescription()));
                }
                return;
            }
            const std::string reason
                = failure->message.empty() ? std::string("Unknown error") : failure->message;
            consoleLine("❌ Export failed: " + reason);
            if (self) {
                self->setErrorMessage("Export failed: " + reason);
                emit self->exportFailed(QString::fromStdString(reason));
            }
        });
}

} // namespace qv::ui
