/*
 * Builds two one-row editors, each a caption followed by buttons, and forwards the clicks to
 * callbacks given by the owner. The editors change no zoom data themselves; deleting and closing
 * are left to those callbacks, and one that is not set is skipped. The segment editor keeps its
 * segment and callbacks because it needs them again when shown, while the keyframe editor keeps
 * only the delete callback, inside its click handler.
 */
#include "ui/trimmer/ZoomEditorStandIn.h"

#include "ui/style/Symbol.h"
#include "ui/trimmer/TrimmerFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace qv::ui {

ZoomSegmentEditorStandIn::ZoomSegmentEditorStandIn(
    const ZoomSegment& segment, trimmerSlots::ZoomSegmentEditorCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_segment(segment)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("zoomSegmentEditor"));
    setMaximumWidth(600);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    // Times get two decimals and the level one: 1.5, 4.25 and 2 read "Zoom segment 1.50 s – 4.25
    // s, 2.0×". The text is made once and does not follow later changes of the segment.
    auto* label = new QLabel(QStringLiteral("Zoom segment %1 s – %2 s, %3×")
                                 .arg(segment.startTime, 0, 'f', 2)
                                 .arg(segment.endTime, 0, 'f', 2)
                                 .arg(segment.zoomLevel, 0, 'f', 1),
        this);
    label->setFont(trimmerFonts::caption());
    // The stretch of 1 gives spare width to the caption, which keeps the buttons at the end of the
    // row.
    layout->addWidget(label, 1);
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    remove->setObjectName(QStringLiteral("zoomSegmentEditorDelete"));
    remove->setIcon(Symbol::pixmap(QStringLiteral("trash"), 14, palette().color(QPalette::Text)));
    layout->addWidget(remove);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("zoomSegmentEditorClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIcon(Symbol::pixmap(
        QStringLiteral("xmark.circle.fill"), 16, palette().color(QPalette::PlaceholderText)));
    layout->addWidget(close);
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onDelete)
            m_callbacks.onDelete();
    });
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    });
}

void ZoomSegmentEditorStandIn::showEvent(QShowEvent*)
{
    // Only the first show seeks, so hiding and showing the editor again leaves the playhead alone.
    if (m_seeked || !m_callbacks.onSeekToSegment)
        return;
    // Set before the call, so a show event caused by the seek cannot seek again.
    m_seeked = true;
    // The midpoint of the segment: 2 s to 5 s seeks to 3.5 s.
    m_callbacks.onSeekToSegment((m_segment.startTime + m_segment.endTime) / 2);
}

ZoomKeyframeEditorStandIn::ZoomKeyframeEditorStandIn(const ZoomKeyframe& keyframe,
    trimmerSlots::ZoomKeyframeEditorCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("zoomKeyframeEditor"));
    setMaximumWidth(600);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* label = new QLabel(QStringLiteral("Zoom keyframe at %1 s, %2×")
                                 .arg(keyframe.time, 0, 'f', 2)
                                 .arg(keyframe.level, 0, 'f', 1),
        this);
    label->setFont(trimmerFonts::caption());
    layout->addWidget(label, 1);
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    remove->setObjectName(QStringLiteral("zoomKeyframeEditorDelete"));
    remove->setIcon(Symbol::pixmap(QStringLiteral("trash"), 14, palette().color(QPalette::Text)));
    layout->addWidget(remove);
    // The handler owns the callback, moved out of the constructor's parameter, so it lives as long
    // as the connection.
    connect(remove, &QPushButton::clicked, this, [onDelete = std::move(callbacks.onDelete)] {
        if (onDelete)
            onDelete();
    });
}

} // namespace qv::ui
