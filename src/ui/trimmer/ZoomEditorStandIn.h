#pragma once
// Plain zoom editors standing in for the full inspectors of a zoom segment and a zoom keyframe:
// what is edited, a delete button and, for a segment, a close button. The segment editor asks
// the preview to show the segment's middle when it appears.
// Thread: main.

#include "ui/trimmer/TrimmerSlots.h"

#include <QWidget>

namespace qv::ui {

class ZoomSegmentEditorStandIn : public QWidget {
public:
    ZoomSegmentEditorStandIn(const ZoomSegment& segment,
        trimmerSlots::ZoomSegmentEditorCallbacks callbacks, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent*) override;

private:
    ZoomSegment m_segment;
    trimmerSlots::ZoomSegmentEditorCallbacks m_callbacks;
    bool m_seeked = false;
};

class ZoomKeyframeEditorStandIn : public QWidget {
public:
    ZoomKeyframeEditorStandIn(const ZoomKeyframe& keyframe,
        trimmerSlots::ZoomKeyframeEditorCallbacks callbacks, QWidget* parent = nullptr);
};

} // namespace qv::ui
