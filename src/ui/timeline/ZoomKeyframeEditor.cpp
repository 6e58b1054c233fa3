/*
 * Builds the inspector for one zoom keyframe from rows that each pair a slider and a value label
 * with functions to read and write one field. A slider's edit goes into a copy of the working
 * keyframe; if that differs, it becomes the working one, the rows are refreshed and then the owner
 * is told. Changes from outside replace the working keyframe and pass through the same refresh.
 */
#include "ui/timeline/ZoomKeyframeEditor.h"

#include "ui/style/Symbol.h"
#include "ui/timeline/TimelineStyle.h"
#include "ui/timeline/ZoomEditorSlider.h"
#include "ui/trimmer/TrimmerFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {
ZoomKeyframeEditor::ZoomKeyframeEditor(
    const ZoomKeyframe& keyframe, double duration, Callbacks callbacks, QWidget* parent)
    : TrimmerCard(8, QPalette::Base, 0.55, parent)
    , m_working(keyframe)
    , m_duration(duration)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("zoomKeyframeEditor"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Zoom Keyframe"), this);
    title->setFont(trimmerFonts::headline());
    header->addWidget(title);
    header->addStretch(1);
    auto* remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("zoomKeyframeEditorDelete"));
    remove->setAutoRaise(true);
    remove->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    remove->setText(QStringLiteral("Delete"));
    remove->setAccessibleName(QStringLiteral("Delete"));
    remove->setIcon(Symbol::pixmap(QStringLiteral("trash"), 12, timelineStyle::red()));
    QPalette red = remove->palette();
    red.setColor(QPalette::ButtonText, timelineStyle::red());
    remove->setPalette(red);
    connect(remove, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onDelete)
            m_callbacks.onDelete();
    });
    header->addWidget(remove);
    root->addLayout(header);

    // The upper bound of 1 is only a placeholder; refresh() sets the real one from the duration.
    // This row's slider is kept because its range is the one that changes.
    m_time = addRow(
        root, "keyframeTimeSlider", QStringLiteral("Time"), 0, 1, std::nullopt,
        [](const ZoomKeyframe& k) { return k.time; }, "%.2fs",
        [this](ZoomKeyframe& k, double v) {
            // The slider can reach past the movie when the stored time does, so the edit is
            // limited here. With a duration of 10 and a stored time of 12 the slider ends at
            // 12.01; moving it to 11 stores 10, and the refresh then shrinks the range to 10.01.
            k.time = ZoomEditorSlider::clampLowerWins(v, 0, m_duration);
        });
    addRow(
        root, "keyframeLevelSlider", QStringLiteral("Level"), 1.0, 3.0, 0.05,
        [](const ZoomKeyframe& k) { return k.level; }, "%.2fx",
        [](ZoomKeyframe& k, double v) { k.level = v; });
    addRow(
        root, "keyframeEaseInSlider", QStringLiteral("Ease In"), 0.05, 1.5, 0.05,
        [](const ZoomKeyframe& k) { return k.easeIn; }, "%.2fs",
        [](ZoomKeyframe& k, double v) { k.easeIn = v; });
    addRow(
        root, "keyframeEaseOutSlider", QStringLiteral("Ease Out"), 0.05, 1.5, 0.05,
        [](const ZoomKeyframe& k) { return k.easeOut; }, "%.2fs",
        [](ZoomKeyframe& k, double v) { k.easeOut = v; });
    auto* centre = new QVBoxLayout;
    centre->addWidget(new QLabel(QStringLiteral("Center"), this));
    addRow(
        centre, "keyframeCenterXSlider", QStringLiteral("X"), 0, 1, std::nullopt,
        [](const ZoomKeyframe& k) { return k.center.x; }, "%.2f",
        [](ZoomKeyframe& k, double v) { k.center.x = ZoomEditorSlider::clampLowerWins(v, 0, 1); });
    addRow(
        centre, "keyframeCenterYSlider", QStringLiteral("Y"), 0, 1, std::nullopt,
        [](const ZoomKeyframe& k) { return k.center.y; }, "%.2f",
        [](ZoomKeyframe& k, double v) { k.center.y = ZoomEditorSlider::clampLowerWins(v, 0, 1); });
    root->addLayout(centre);
    // Must come after the rows are added, since it uses the time slider and fills in the labels.
    refresh();
}

ZoomEditorSlider* ZoomKeyframeEditor::addRow(QVBoxLayout* into, const char* name,
    const QString& label, double lower, double upper, std::optional<double> step,
    std::function<double(const ZoomKeyframe&)> read, const char* pattern,
    std::function<void(ZoomKeyframe&, double)> write)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label, this));
    auto* slider = new ZoomEditorSlider(lower, upper, step, this);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setAccessibleName(label);
    row->addWidget(slider, 1);
    auto* value = new QLabel(this);
    // The label's name follows from the slider's: keyframeTimeSlider gives keyframeTimeValue.
    value->setObjectName(
        QString::fromLatin1(name).replace(QStringLiteral("Slider"), QStringLiteral("Value")));
    value->setFont(trimmerFonts::monospaced(font().pointSizeF(), QFont::Normal));
    row->addWidget(value);
    into->addLayout(row);
    slider->onEdited = [this, write = std::move(write)](double v) {
        ZoomKeyframe next = m_working;
        write(next, v);
        // The written value can equal the old one after limiting, as with a time already held at
        // the duration. The refresh then puts the slider back in line with the keyframe, and
        // nothing is reported.
        if (next == m_working) {
            refresh();
            return;
        }
        m_working = next;
        refresh();
        if (m_callbacks.onUpdate) {
            // While the owner handles the report, any setKeyframe() it makes is ignored, so the
            // working copy stays as just edited.
            m_reporting = true;
            m_callbacks.onUpdate(m_working);
            m_reporting = false;
        }
    };
    // The pattern is kept as a bare pointer, so it must outlive the row; the string literals
    // passed here do.
    m_rows.push_back({ slider, value, std::move(read), pattern });
    return slider;
}

void ZoomKeyframeEditor::setKeyframe(const ZoomKeyframe& keyframe, double duration)
{
    if (m_reporting)
        return;
    m_working = keyframe;
    m_duration = duration;
    refresh();
}

// Bounds are set before values, because the time slider's position depends on its range. Neither
// call triggers onEdited, so a refresh from within an edit does not start another.
void ZoomKeyframeEditor::refresh()
{
    // The time's range reaches past the movie only as far as a stored time beyond it; never
    // below 0.01.
    m_time->setBounds(0, std::max({ m_duration, m_working.time + 0.01, 0.01 }));
    for (const Row& row : m_rows) {
        const double value = row.read(m_working);
        // The slider takes the nearest position while the label shows the stored value: a level of
        // 1.52 puts the slider at 1.50 and the label at 1.52x. The keyframe itself is not rounded.
        row.slider->showValue(value);
        row.value->setText(QString::asprintf(row.pattern, value));
    }
}

} // namespace qv::ui
