#pragma once
// The inspector of one zoom keyframe: its time, level, ease in and out and zoom centre, each a
// slider with its value, and a delete button. It edits a copy of the keyframe and reports the
// whole copy after every change; time stays within the movie and the centre within 0…1. A change
// of the same keyframe made elsewhere becomes its copy (setKeyframe()).
// Thread: main.

#include "model/ZoomKeyframe.h"
#include "ui/trimmer/TrimmerCard.h"

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace qv::ui {

class ZoomEditorSlider;

class ZoomKeyframeEditor : public TrimmerCard {
public:
    struct Callbacks {
        std::function<void(const ZoomKeyframe&)> onUpdate;
        std::function<void()> onDelete;
    };

    ZoomKeyframeEditor(const ZoomKeyframe& keyframe, double duration, Callbacks callbacks,
        QWidget* parent = nullptr);

    const ZoomKeyframe& working() const { return m_working; }
    void setKeyframe(const ZoomKeyframe& keyframe, double duration);

private:
    ZoomEditorSlider* addRow(QVBoxLayout* into, const char* name, const QString& label,
        double lower, double upper, std::optional<double> step,
        std::function<double(const ZoomKeyframe&)> read, const char* pattern,
        std::function<void(ZoomKeyframe&, double)> write);
    void refresh();

    ZoomKeyframe m_working;
    double m_duration;
    Callbacks m_callbacks;
    bool m_reporting = false;
    struct Row {
        ZoomEditorSlider* slider;
        QLabel* value;
        std::function<double(const ZoomKeyframe&)> read;
        const char* pattern;
    };
    std::vector<Row> m_rows;
    ZoomEditorSlider* m_time = nullptr;
};

} // namespace qv::ui
