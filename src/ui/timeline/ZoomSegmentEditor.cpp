/*
 * Builds the card's sliders and keeps them, the labels and a working copy of the segment in step.
 * A slider's onEdited handler goes through edit(), which changes a copy, stores it, calls
 * refresh() and reports it; the handler then asks for a seek. refresh() fills the rows from
 * m_working, so that copy is what counts, not what a slider shows. setSegment() brings in outside
 * changes through the same refresh(), except while a report is running. The second row is shown
 * and hidden by an animation that drives setDisclosedOpacity().
 */
#include "ui/timeline/ZoomSegmentEditor.h"

#include "ui/style/SymbolTint.h"
#include "ui/timeline/TimelineStyle.h"
#include "ui/timeline/ZoomEditorSlider.h"
#include "ui/trimmer/TrimmerFonts.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace qv::ui {
namespace {

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The button shows only a symbol, so `what` serves both as its tooltip and as its name for
// assistive tools. `ink` is moved on to symbolTint::follow(), which gets the palette-dependent
// colour as a function, not as a fixed colour.
QToolButton* symbolButton(const char* name, const char* symbol, int side, symbolTint::Ink ink,
    const QString& what, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    symbolTint::follow(button, QString::fromLatin1(symbol), side, std::move(ink));
    button->setIconSize(QSize(side, side));
    button->setAccessibleName(what);
    button->setToolTip(what);
    return button;
}

// `pattern` must hold exactly one conversion for a double, as nothing checks it against the
// argument.
QString format(const char* pattern, double value)
{
    return QString::asprintf(pattern, value);
}

} // namespace

ZoomSegmentEditor::ZoomSegmentEditor(
    const ZoomSegment& segment, double videoDuration, Callbacks callbacks, QWidget* parent)
    : TrimmerCard(8, QPalette::Base, 0.55, parent)
    , m_working(segment)
    , m_videoDuration(videoDuration)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("zoomSegmentEditor"));
    setMaximumWidth(600);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);

    auto* first = new QHBoxLayout;
    first->setSpacing(16);
    root->addLayout(first);
    const symbolTint::Ink secondary = [](const QPalette& p) { return timelineStyle::secondary(p); };
    auto* close = symbolButton("zoomSegmentEditorClose", "xmark.circle.fill", 14, secondary,
        QStringLiteral("Close"), this);
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    });
    first->addWidget(close);

    auto* time = new QHBoxLayout;
    time->setSpacing(4);
    time->addWidget(secondaryLabel(QStringLiteral("Time"), trimmerFonts::caption2(), this));
    m_timeStart = new QLabel(this);
    m_timeStart->setObjectName(QStringLiteral("zoomSegmentTimeStart"));
    m_timeStart->setFont(trimmerFonts::monospaced(9, QFont::Normal));
    time->addWidget(m_timeStart);
    time->addWidget(secondaryLabel(QStringLiteral("-"), font(), this));
    m_timeEnd = new QLabel(this);
    m_timeEnd->setObjectName(QStringLiteral("zoomSegmentTimeEnd"));
    m_timeEnd->setFont(trimmerFonts::monospaced(9, QFont::Normal));
    time->addWidget(m_timeEnd);
    first->addLayout(time);

    // Label width 0 keeps the label's natural width; then come the range 1 to 3, the step 0.1, a
    // slider 80 wide and a value at least 28 wide.
    auto* zoom = addSlider(first,
        { "zoomSlider", QStringLiteral("Zoom"), 0, 1, 3, 0.1, 80, 28, true,
            [](const ZoomSegment& s) { return s.zoomLevel; },
            [](double v) { return format("%.1fx", v); } });
    bindField(zoom, &ZoomSegment::zoomLevel, [this](const ZoomSegment&) { return previewTime(); });
    auto* ease = addSlider(first,
        { "easeSlider", QStringLiteral("Ease"), 0, 0.05, 2.0, 0.1, 50, 20, false,
            [](const ZoomSegment& s) { return s.easeIn; },
            [](double v) { return format("%.1f", v); } });
    // Seeks to where the ease in is centred on the start: a start of 4 s with an ease of 1 s gives
    // 3.5 s. A start of 0.2 s would give -0.3 s, so the result is held at 0.
    bindField(ease, &ZoomSegment::easeIn,
        [](const ZoomSegment& s) { return std::max(0.0, s.startTime - s.easeIn / 2); });

    m_disclosure = symbolButton(
        "zoomSegmentEditorDisclosure", "chevron.down", 10, secondary, QStringLiteral("More"), this);
    connect(m_disclosure, &QToolButton::clicked, this, &ZoomSegmentEditor::toggleAdvanced);
    first->addWidget(m_disclosure);
    first->addStretch(1);
    auto* remove = symbolButton(
        "zoomSegmentEditorDelete", "trash", 12,
        [](const QPalette&) { return timelineStyle::red(); }, QStringLiteral("Delete"), this);
    connect(remove, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onDelete)
            m_callbacks.onDelete();
    });
    first->addWidget(remove);

    // The divider and the second row come and go together, fading.
    m_disclosed = new QWidget(this);
    m_disclosed->setObjectName(QStringLiteral("zoomSegmentDisclosed"));
    auto* disclosed = new QVBoxLayout(m_disclosed);
    disclosed->setContentsMargins(0, 0, 0, 0);
    disclosed->setSpacing(6);
    m_disclosedOpacity = new QGraphicsOpacityEffect(m_disclosed);
    // At full opacity the effect is switched off, so the row is drawn without it;
    // setDisclosedOpacity() switches it on for a fade.
    m_disclosedOpacity->setEnabled(false);
    m_disclosed->setGraphicsEffect(m_disclosedOpacity);
    m_disclosureFade = new QVariantAnimation(this);
    m_disclosureFade->setDuration(kDisclosureMilliseconds);
    m_disclosureFade->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_disclosureFade, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setDisclosedOpacity(value.toDouble()); });
    root->addWidget(m_disclosed);
    auto* divider = new QFrame(m_disclosed);
    divider->setFrameShape(QFrame::HLine);
    disclosed->addWidget(divider);
    // The second row's groups take about 690 points side by side, more than the card may be
    // wide: the span (start, end) and the motion (out, smooth, dead) go on two lines.
    auto* advanced = new QWidget(m_disclosed);
    advanced->setObjectName(QStringLiteral("zoomSegmentAdvancedRow"));
    auto* lines = new QVBoxLayout(advanced);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    auto* second = new QHBoxLayout;
    second->setSpacing(16);
    lines->addLayout(second);
    auto* third = new QHBoxLayout;
    third->setSpacing(16);
    lines->addLayout(third);
    disclosed->addWidget(advanced);

    // Start and end go through their span rules, and seek on every value they deliver.
    m_start = addSlider(second,
        { "startSlider", QStringLiteral("Start"), 28, 0, 1, std::nullopt, 80, 32, false,
            [](const ZoomSegment& s) { return s.startTime; },
            [](double v) { return format("%.1fs", v); } });
    m_start->onEdited = [this](double v) {
        // The limit is worked out from the end as it is at this edit: with an end of 6 s and a
        // minimum of 0.5 s, the start stops at 5.5 s. The seek goes to the limited value, not to
        // the raw one from the slider.
        const double s = ZoomEditorSlider::clampLowerWins(
            v, 0, m_working.endTime - ZoomSegment::kMinimumDuration);
        edit([&](ZoomSegment& z) { z.startTime = s; });
        seek(s);
    };
    m_end = addSlider(second,
        { "endSlider", QStringLiteral("End"), 24, 0, 1, std::nullopt, 80, 32, false,
            [](const ZoomSegment& s) { return s.endTime; },
            [](double v) { return format("%.1fs", v); } });
    m_end->onEdited = [this](double v) {
        // The mirror of the start's rule: with a start of 2 s and a minimum of 0.5 s the end stays
        // between 2.5 s and the movie's length, which setSegment() may have changed since the card
        // was built.
        const double e = ZoomEditorSlider::clampLowerWins(
            v, m_working.startTime + ZoomSegment::kMinimumDuration, m_videoDuration);
        edit([&](ZoomSegment& z) { z.endTime = e; });
        seek(e);
    };
    second->addStretch(1);
    auto* out = addSlider(third,
        { "outSlider", QStringLiteral("Out"), 0, 0.05, 2.0, 0.1, 50, 20, false,
            [](const ZoomSegment& s) { return s.easeOut; },
            [](double v) { return format("%.1f", v); } });
    bindField(out, &ZoomSegment::easeOut, [](const ZoomSegment& s) { return s.endTime; });
    auto* smooth = addSlider(third,
        { "smoothSlider", QStringLiteral("Smooth"), 0, 0, 1, 0.1, 50, 20, false,
            [](const ZoomSegment& s) { return s.panSmoothing; },
            [](double v) { return format("%.1f", v); } });
    bindField(
        smooth, &ZoomSegment::panSmoothing, [this](const ZoomSegment&) { return previewTime(); });
    // The dead zone is kept as a fraction and shown as a percentage: 0.05 reads "5%".
    auto* dead = addSlider(third,
        { "deadSlider", QStringLiteral("Dead"), 0, 0, 0.3, 0.01, 40, 24, false,
            [](const ZoomSegment& s) { return s.deadZone; },
            [](double v) { return format("%.0f%%", v * 100); } });
    bindField(dead, &ZoomSegment::deadZone, [this](const ZoomSegment&) { return previewTime(); });
    third->addStretch(1);

    m_disclosed->hide();
    // Has to come after both rows are built, as it uses m_start, m_end and the time labels without
    // checking them.
    refresh();
}

// Adds label, slider and value to `row` as one group and records them in m_rows, which is how
// refresh() reaches them. `row` must be a box layout, since the cast below is not checked. The
// editing handler is left to the caller: bindField() or a handler of its own.
ZoomEditorSlider* ZoomSegmentEditor::addSlider(QLayout* row, SliderSetup setup)
{
    auto* group = new QHBoxLayout;
    group->setSpacing(4);
    auto* label = secondaryLabel(setup.label, trimmerFonts::caption2(), this);
    if (setup.labelWidth > 0)
        label->setFixedWidth(setup.labelWidth);
    group->addWidget(label);
    auto* slider = new ZoomEditorSlider(setup.lower, setup.upper, setup.step, this);
    slider->setObjectName(QString::fromLatin1(setup.name));
    slider->setAccessibleName(setup.label);
    slider->setFixedWidth(setup.sliderWidth);
    group->addWidget(slider);
    auto* value = new QLabel(this);
    // The value's object name follows from the slider's: "zoomSlider" gives "zoomValue", so setup
    // names should end in "Slider".
    value->setObjectName(
        QString::fromLatin1(setup.name).replace(QStringLiteral("Slider"), QStringLiteral("Value")));
    value->setFont(setup.captionValue ? trimmerFonts::monospaced(9, QFont::Normal)
                                      : trimmerFonts::caption2Monospaced());
    value->setFixedWidth(setup.valueWidth);
    value->setAlignment(Qt::AlignCenter);
    group->addWidget(value);
    static_cast<QBoxLayout*>(row)->addLayout(group);
    // `read` and `text` are moved out of the setup here, so nothing after this may call them
    // through it.
    m_rows.push_back(
        { slider, value, setup.valueWidth, std::move(setup.read), std::move(setup.text) });
    return slider;
}

// Replaces the slider's onEdited. An unchanged value returns early, so it causes neither a report
// nor a seek, whereas start and end seek even then.
void ZoomSegmentEditor::bindField(
    ZoomEditorSlider* slider, Field field, std::function<double(const ZoomSegment&)> seekTime)
{
    slider->onEdited = [this, field, seekTime = std::move(seekTime)](double v) {
        if (m_working.*field == v)
            return;
        edit([&](ZoomSegment& z) { z.*field = v; });
        // Worked out after the edit, so it sees the new value: raising the ease in from 1 to 2 s
        // with a start of 5 s seeks to 4 s, not 4.5 s.
        seek(seekTime(m_working));
    };
}

// Applies `change` to a copy first, so that the result can be compared with the present segment
// and reported only when it differs.
void ZoomSegmentEditor::edit(const std::function<void(ZoomSegment&)>& change)
{
    ZoomSegment next = m_working;
    change(next);
    // A value limited back to the present one changes nothing, but the slider may still stand
    // where it was dragged. With the start at its limit of 5.5 s, a drag to 5.8 s ends here, and
    // refresh() shows 5.5 s again.
    if (next == m_working) {
        refresh();
        return;
    }
    m_working = std::move(next);
    refresh();
    if (m_callbacks.onUpdate) {
        // While this is set, setSegment() ignores calls made from inside onUpdate. The editor must
        // still exist when onUpdate returns, as the flag is cleared and the handler goes on to
        // seek.
        m_reporting = true;
        m_callbacks.onUpdate(m_working);
        m_reporting = false;
    }
}

void ZoomSegmentEditor::seek(double time)
{
    if (m_callbacks.onSeekToSegment)
        m_callbacks.onSeekToSegment(time);
}

void ZoomSegmentEditor::setSegment(const ZoomSegment& segment, double videoDuration)
{
    // What its own report caused comes back here; its copy stays as it was edited.
    if (m_reporting)
        return;
    // Both are stored before refresh(), which derives the slider bounds from the length and the
    // segment together.
    m_videoDuration = videoDuration;
    m_working = segment;
    refresh();
}

void ZoomSegmentEditor::refresh()
{
    m_timeStart->setText(format("%.1f", m_working.startTime));
    m_timeEnd->setText(format("%.1fs", m_working.endTime));
    // The upper bound stays at least 0.01 above both 0 and the value, so the range is never empty
    // and holds a time past the movie's end: a start of 12 s in a 10 s movie gives 12.01. The
    // bounds are set before the loop, which measures text at them.
    m_start->setBounds(0, std::max({ m_videoDuration, m_working.startTime + 0.01, 0.01 }));
    m_end->setBounds(0, std::max({ m_videoDuration, m_working.endTime + 0.01, 0.01 }));
    for (const Row& row : m_rows) {
        const double value = row.read(m_working);
        row.slider->showValue(value);
        row.value->setText(row.text(value));
        // The value's frame holds the longest text the slider can give (a long movie's end
        // time), so no value is cut and the row does not move while a slider is dragged.
        const QFontMetrics metrics(row.value->font());
        // The setup's width is the least. For a 600 s movie the end's value also has to fit
        // "600.0s", so its label widens if that text needs more.
        int width = row.valueWidth;
        for (double end : { row.slider->lower(), row.slider->upper() })
            width = std::max(width, metrics.horizontalAdvance(row.text(end)));
        row.value->setFixedWidth(width);
    }
}

// Flips the state first, because setDisclosedOpacity() reads m_showAdvanced to decide whether the
// row is visible.
void ZoomSegmentEditor::toggleAdvanced()
{
    m_showAdvanced = !m_showAdvanced;
    // From wherever a fade has got to; the rows take their room at once and give it back once
    // faded out.
    const double from = m_disclosed->isVisible() ? m_disclosedOpacity->opacity() : 0.0;
    // Stopped before its ends are changed, so the old fade cannot go on towards its former target.
    // A click at opacity 0.5 while opening fades from 0.5 to 0, still over the full duration.
    m_disclosureFade->stop();
    m_disclosureFade->setStartValue(from);
    m_disclosureFade->setEndValue(m_showAdvanced ? 1.0 : 0.0);
    setDisclosedOpacity(from);
    m_disclosureFade->start();
    symbolTint::follow(m_disclosure,
        m_showAdvanced ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 10,
        [](const QPalette& p) { return timelineStyle::secondary(p); });
}

// A hidden row counts as 0 whatever the effect holds, since a new QGraphicsOpacityEffect starts at
// 0.7, not 0.
double ZoomSegmentEditor::disclosedOpacity() const
{
    return m_disclosed->isVisible() ? m_disclosedOpacity->opacity() : 0.0;
}

void ZoomSegmentEditor::setDisclosedOpacity(double opacity)
{
    m_disclosedOpacity->setOpacity(opacity);
    m_disclosedOpacity->setEnabled(opacity < 1.0);
    // While opening, the row is visible even at opacity 0, so the layout makes room at once; while
    // closing, it stays until the opacity reaches 0.
    m_disclosed->setVisible(m_showAdvanced || opacity > 0.0);
}

void ZoomSegmentEditor::showEvent(QShowEvent* event)
{
    TrimmerCard::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    // Runs at the first show only, not when a hidden card is shown again. A segment from 2 to 6 s
    // asks for 4 s.
    seek(previewTime());
}

} // namespace qv::ui
