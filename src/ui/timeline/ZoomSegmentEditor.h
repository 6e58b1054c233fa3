#pragma once
// The inspector of one zoom segment: a compact card whose first row closes it, shows the time
// span and sets the zoom and the ease in, with a disclosure for a second row (on two lines, to
// fit the card's 600 points) that sets the start, the end, the ease out, the pan smoothing and
// the dead zone, and a delete button. The second row and its divider fade in and out
// (ease-in-out, 0.2 s). It edits a copy of the segment and reports the whole copy after every
// change; then it asks the player to show a telling moment (the middle, the start minus half
// the ease in, the start, the end). It shows the middle when it first appears. Start and end
// keep the segment at least 0.5 s long and the end within the movie.
//
// A change of the same segment made elsewhere (a drag on the timeline, a drop on the preview)
// becomes its copy (setSegment()), so its next report carries it on.
// Thread: main.

#include "model/ZoomSegment.h"
#include "ui/trimmer/TrimmerCard.h"

#include <functional>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QToolButton;
class QVariantAnimation;

namespace qv::ui {

class ZoomEditorSlider;

class ZoomSegmentEditor : public TrimmerCard {
public:
    struct Callbacks {
        std::function<void(const ZoomSegment&)> onUpdate;
        std::function<void()> onDelete;
        std::function<void()> onClose;
        std::function<void(double)> onSeekToSegment;
    };

    ZoomSegmentEditor(const ZoomSegment& segment, double videoDuration, Callbacks callbacks,
        QWidget* parent = nullptr);

    static constexpr int kDisclosureMilliseconds = 200;

    const ZoomSegment& working() const { return m_working; }
    bool showsAdvanced() const { return m_showAdvanced; }
    // How far the second row has faded in (0 hidden, 1 shown), and its fade.
    double disclosedOpacity() const;
    QVariantAnimation& disclosureFade() const { return *m_disclosureFade; }
    // The segment as it is now elsewhere, and the movie's length: shown, not reported.
    void setSegment(const ZoomSegment& segment, double videoDuration);
    double previewTime() const { return (m_working.startTime + m_working.endTime) / 2; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    using Field = double ZoomSegment::*;
    struct SliderSetup { // one labelled slider with its value beside it
        const char* name;
        QString label;
        int labelWidth; // 0: as wide as the label
        double lower, upper;
        std::optional<double> step;
        int sliderWidth, valueWidth;
        bool captionValue; // the value in the caption style, else caption 2
        std::function<double(const ZoomSegment&)> read;
        std::function<QString(double)> text;
    };
    ZoomEditorSlider* addSlider(QLayout* row, SliderSetup setup);
    // A slider bound straight to a field; after a change, the seek to `seekTime`.
    void bindField(
        ZoomEditorSlider* slider, Field field, std::function<double(const ZoomSegment&)> seekTime);
    void edit(const std::function<void(ZoomSegment&)>& change);
    void seek(double time);
    void refresh();
    void toggleAdvanced();
    void setDisclosedOpacity(double opacity);

    ZoomSegment m_working;
    double m_videoDuration;
    Callbacks m_callbacks;
    bool m_showAdvanced = false;
    bool m_appeared = false;
    bool m_reporting = false;

    QLabel* m_timeStart = nullptr;
    QLabel* m_timeEnd = nullptr;
    QToolButton* m_disclosure = nullptr;
    QWidget* m_disclosed = nullptr;
    QGraphicsOpacityEffect* m_disclosedOpacity = nullptr;
    QVariantAnimation* m_disclosureFade = nullptr;
    struct Row {
        ZoomEditorSlider* slider;
        QLabel* value;
        int valueWidth; // at least
        std::function<double(const ZoomSegment&)> read;
        std::function<QString(double)> text;
    };
    std::vector<Row> m_rows;
    ZoomEditorSlider* m_start = nullptr;
    ZoomEditorSlider* m_end = nullptr;
};

} // namespace qv::ui
