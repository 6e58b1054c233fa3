/*
 * Builds cut mode's panel and keeps it in step with the model's segments. The widgets are laid out
 * once, in the constructor; afterwards segmentsChanged runs refresh, which rewrites the counts,
 * the summary and the export label and matches the rows to the segments by id. Clicks go the other
 * way: a cut is asked of the model and shows here through that signal, while export and cancel
 * reach the trimmer window through a QPointer, which is null once the window is destroyed.
 */
#include "ui/timeline/CutModeControls.h"

#include "editing/VideoTrimmerViewModel.h"
#include "export/VideoTrimmerExports.h"
#include "platform/core/Console.h"
#include "ui/style/Symbol.h"
#include "ui/timeline/CutModeSegmentRow.h"
#include "ui/timeline/TimelineStyle.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {

using namespace timelineStyle;

CutModeControls::CutModeControls(
    VideoTrimmerViewModel& model, QWidget* trimmerWindow, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_window(trimmerWindow)
    , m_count(new QLabel(this))
    , m_active(new QLabel(this))
    , m_summaryLine(new QWidget(this))
    , m_summary(new QLabel(m_summaryLine))
    , m_list(new QScrollArea(this))
    , m_rows(new QWidget)
    , m_rowLayout(new QVBoxLayout(m_rows))
    , m_export(new QPushButton(this))
{
    setObjectName(QStringLiteral("cutModeControls"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(12);

    auto* actions = new QHBoxLayout;
    auto* cut = new QPushButton(
        Symbol::pixmap(QStringLiteral("scissors"), 14, palette().color(QPalette::HighlightedText)),
        QStringLiteral("Cut at Current Time"), this);
    cut->setObjectName(QStringLiteral("cutAtCurrentTimeButton"));
    cut->setDefault(true);
    connect(cut, &QPushButton::clicked, this, [this] { m_model.addCutAtCurrentTime(); });
    actions->addWidget(cut);
    actions->addStretch(1);
    auto* counts = new QVBoxLayout;
    counts->setSpacing(2);
    m_count->setObjectName(QStringLiteral("segmentCount"));
    m_count->setFont(timelineStyle::font(12));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    m_count->setAlignment(Qt::AlignRight);
    m_active->setObjectName(QStringLiteral("activeCount"));
    m_active->setFont(timelineStyle::font(11));
    QPalette greenText = m_active->palette();
    greenText.setColor(QPalette::WindowText, green());
    m_active->setPalette(greenText);
    m_active->setAlignment(Qt::AlignRight);
    counts->addWidget(m_count);
    counts->addWidget(m_active);
    actions->addLayout(counts);
    root->addLayout(actions);

    m_list->setObjectName(QStringLiteral("segmentList"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMaximumHeight(150);
    m_rowLayout->setSpacing(8);
    // m_rows was created without a parent; the scroll area takes ownership of it here.
    m_list->setWidget(m_rows);
    root->addWidget(m_list);

    auto* exportArea = new QVBoxLayout;
    exportArea->setSpacing(8);
    exportArea->setContentsMargins(0, 0, 0, 8);
    // The layout belongs to m_summaryLine, so refresh hides the icon and the text together by
    // hiding that one widget.
    auto* summaryLayout = new QHBoxLayout(m_summaryLine);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->setSpacing(4);
    summaryLayout->addStretch(1);
    auto* info = new QLabel(m_summaryLine);
    info->setPixmap(Symbol::pixmap(QStringLiteral("info.circle.fill"), 12, blue()));
    summaryLayout->addWidget(info);
    m_summary->setObjectName(QStringLiteral("exportSummary"));
    m_summary->setFont(timelineStyle::font(12));
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    summaryLayout->addWidget(m_summary);
    summaryLayout->addStretch(1);
    exportArea->addWidget(m_summaryLine);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_export->setObjectName(QStringLiteral("exportSegmentsButton"));
    m_export->setDefault(true);
    connect(m_export, &QPushButton::clicked, this, &CutModeControls::exportSegments);
    buttons->addWidget(m_export);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cutModeCancelButton"));
    connect(cancel, &QPushButton::clicked, this, &CutModeControls::closeTrimmerWindow);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    exportArea->addLayout(buttons);
    root->addLayout(exportArea);

    connect(&m_model, &VideoTrimmerViewModel::segmentsChanged, this, &CutModeControls::refresh);
    // The signal reports later changes only, so the first fill is made by hand, after the widgets
    // that refresh writes to have been set up.
    refresh();
}

// Zero takes the plural too: 0 gives "0 segments", 1 gives "1 segment". The word has to be one
// that only needs an "s" added.
QString CutModeControls::plural(long long count, const QString& word)
{
    return QString::number(count) + QLatin1Char(' ') + word
        + (count == 1 ? QString() : QStringLiteral("s"));
}

// With five segments, two of them marked for deletion, n is 5, a is 3 and d is 2: the labels read
// "5 segments", "3 active", "Will export 3 segments (2 deleted)" and "Export 3 Segments".
void CutModeControls::refresh()
{
    const auto& segments = m_model.segments();
    const long long n = static_cast<long long>(segments.size());
    long long a = 0;
    for (const VideoSegment& s : segments)
        a += s.isActive() ? 1 : 0;
    const long long d = n - a;
    m_count->setText(plural(n, QStringLiteral("segment")));
    m_active->setText(QString::number(a) + QStringLiteral(" active"));
    // When nothing is marked, the active count would only repeat the total, so it is hidden.
    m_active->setVisible(a != n);
    m_summary->setText(QStringLiteral("Will export ") + plural(a, QStringLiteral("segment"))
        + QStringLiteral(" (") + QString::number(d) + QStringLiteral(" deleted)"));
    m_summaryLine->setVisible(d >= 1);
    m_export->setText(QStringLiteral("Export ") + plural(a, QStringLiteral("Segment")));
    // With every segment marked, or none there, an export would have nothing to write.
    m_export->setEnabled(a > 0);

    // Rows keep their identity by segment: only new segments get new rows.
    std::vector<CutModeSegmentRow*> rows;
    for (auto* row : m_rows->findChildren<CutModeSegmentRow*>(Qt::FindDirectChildrenOnly))
        rows.push_back(row);
    for (auto* row : rows) {
        // Kept rows leave the layout as well, so that the second loop can append them all in the
        // model's order; a new segment's row then lands between its neighbours instead of at the
        // end.
        m_rowLayout->removeWidget(row);
        const bool kept = std::any_of(segments.begin(), segments.end(),
            [&](const VideoSegment& s) { return s.id() == row->segmentId(); });
        // Leaving the layout does not remove a row from m_rows, so the row of a segment that is
        // gone has to be deleted to disappear.
        if (!kept)
            delete row;
    }
    for (const VideoSegment& s : segments) {
        CutModeSegmentRow* row = nullptr;
        for (auto* r : m_rows->findChildren<CutModeSegmentRow*>(Qt::FindDirectChildrenOnly))
            if (r->segmentId() == s.id())
                row = r;
        if (!row)
            row = new CutModeSegmentRow(m_model, s.id(), m_rows);
        m_rowLayout->addWidget(row);
    }
    m_list->setVisible(n >= 1);
    // Sets a fixed height anew on each pass, in place of the constructor's maximum: a size hint of
    // 110 gives 110, one of 260 gives 150 and the list scrolls.
    m_list->setFixedHeight(std::min(150, m_rows->sizeHint().height()));
}

void CutModeControls::exportSegments()
{
    // The callback captures this guarded pointer and not the panel, so it touches no member of the
    // panel whenever the result arrives.
    QPointer<QWidget> window = m_window;
    VideoTrimmerExports::exportSegments(m_model, [window](SegmentsExportResult result) {
        if (const auto* files = std::get_if<std::vector<std::filesystem::path>>(&result)) {
            platform::consoleLine("✅ Exported " + std::to_string(files->size()) + " segments");
            // Only the window the panel belongs to, and only while it is there.
            QTimer::singleShot(500, window.data(), [window] {
                // The timer's context object already drops the call if the window is destroyed
                // while it waits; this test also covers a window that was gone before the timer
                // was set.
                if (window)
                    window->close();
            });
            // The code below reads the result as an ExportError, and std::get throws when the
            // variant holds the files instead.
            return;
        }
        // The cast gives null for a window that is gone or of another type, and the failure is
        // then not shown.
        if (auto* trimmer = qobject_cast<VideoTrimmerView*>(window.data()))
            trimmer->showExportFailed(
                QString::fromStdString(std::get<ExportError>(result).localizedDescription()));
    });
}

void CutModeControls::closeTrimmerWindow()
{
    if (m_window)
        m_window->close();
}

} // namespace qv::ui
