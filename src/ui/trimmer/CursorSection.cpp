/*
 * Shows and edits the model's cursor settings without keeping a copy of them. A user's change
 * reads the model's settings, alters one field and writes the whole back. The model's signals lead
 * to refresh(), which puts the settings into the controls without setting off another edit.
 * refresh() also decides which rows are visible and whether the switch can be used.
 */
#include "ui/trimmer/CursorSection.h"

#include "editing/VideoTrimmerViewModel.h"
#include "ui/trimmer/CardSliderRow.h"
#include "ui/trimmer/SegmentedControl.h"
#include "ui/trimmer/SwitchToggle.h"
#include "ui/trimmer/TrimmerFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv::ui {

// m_body is made before the rows because they take it as their parent, so hiding it hides them
// together. m_speed stays null until the constructor's body has made the row that holds it.
CursorSection::CursorSection(VideoTrimmerViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_switch(new SwitchToggle(QStringLiteral("Cursor"), this))
    , m_body(new QWidget(this))
    , m_scale(new CardSliderRow(
          QStringLiteral("Scale"), 42, 1, 3, 24, CardSliderRow::kOneDecimal, m_body))
    , m_smooth(new CardSliderRow(
          QStringLiteral("Smooth"), 42, 0, 1, 28, CardSliderRow::kPercent, m_body))
    , m_speed(nullptr)
    , m_motionBlur(new SwitchToggle(QStringLiteral("Motion Blur"), m_body))
    , m_blur(
          new CardSliderRow(QStringLiteral("Blur"), 42, 0, 1, 28, CardSliderRow::kPercent, m_body))
{
    setObjectName(QStringLiteral("cursorSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_switch->setObjectName(QStringLiteral("cursorSwitch"));
    m_switch->setSymbol(QStringLiteral("cursorarrow"));
    m_switch->setFont(trimmerFonts::sized(9.5, QFont::Medium));
    layout->addWidget(m_switch);
    layout->addWidget(m_body);

    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    m_scale->setObjectName(QStringLiteral("cursorScaleRow"));
    m_smooth->setObjectName(QStringLiteral("cursorSmoothRow"));
    m_blur->setObjectName(QStringLiteral("cursorBlurRow"));
    body->addWidget(m_scale);
    body->addWidget(m_smooth);
    QStringList speeds;
    // The segments follow the order of kAllCursorAnimationSpeeds, so a segment's index is also the
    // index into that array, both when a choice is written and when refresh() looks one up.
    for (CursorAnimationSpeed speed : kAllCursorAnimationSpeeds)
        speeds << QString::fromUtf8(rawValue(speed).data(), rawValue(speed).size());
    auto* speedRow = new QWidget(m_body);
    auto* speedLayout = new QHBoxLayout(speedRow);
    speedLayout->setContentsMargins(0, 0, 0, 0);
    speedLayout->setSpacing(4);
    auto* speedName = new QLabel(QStringLiteral("Speed"), speedRow);
    speedName->setFont(trimmerFonts::caption2());
    speedName->setForegroundRole(QPalette::PlaceholderText);
    speedName->setFixedWidth(42);
    speedLayout->addWidget(speedName);
    m_speed = new SegmentedControl(speeds, {}, speedRow);
    m_speed->setObjectName(QStringLiteral("cursorSpeedPicker"));
    m_speed->setFont(trimmerFonts::caption2());
    speedLayout->addWidget(m_speed, 1);
    body->addWidget(speedRow);
    m_motionBlur->setObjectName(QStringLiteral("motionBlurSwitch"));
    m_motionBlur->setControlSize(SwitchToggle::Size::mini);
    m_motionBlur->setFont(trimmerFonts::caption2());
    body->addWidget(m_motionBlur);
    body->addWidget(m_blur);

    // Each handler keeps its own copy of `edit`, which carries just the pointer to this section,
    // so it stays valid after the constructor returns. Moving Scale to 1.5 writes back the
    // switches, the smoothing and the speed as the model had them.
    auto edit = [this](auto change) {
        CursorOverlaySettings settings = m_model.cursorOverlaySettings();
        change(settings);
        m_model.setCursorOverlaySettings(settings);
    };
    connect(m_switch, &SwitchToggle::toggled, this,
        [edit](bool on) { edit([on](CursorOverlaySettings& s) { s.enabled = on; }); });
    connect(m_motionBlur, &SwitchToggle::toggled, this,
        [edit](bool on) { edit([on](CursorOverlaySettings& s) { s.motionBlurEnabled = on; }); });
    connect(m_scale, &CardSliderRow::valueChanged, this,
        [edit](double v) { edit([v](CursorOverlaySettings& s) { s.scale = v; }); });
    connect(m_smooth, &CardSliderRow::valueChanged, this,
        [edit](double v) { edit([v](CursorOverlaySettings& s) { s.smoothing = v; }); });
    connect(m_blur, &CardSliderRow::valueChanged, this,
        [edit](double v) { edit([v](CursorOverlaySettings& s) { s.motionBlurIntensity = v; }); });
    connect(m_speed, &SegmentedControl::currentIndexChanged, this, [edit](int index) {
        edit([index](CursorOverlaySettings& s) {
            s.animationSpeed = kAllCursorAnimationSpeeds[std::size_t(index)];
        });
    });
    connect(&model, &VideoTrimmerViewModel::cursorOverlaySettingsChanged, this,
        &CursorSection::refresh);
    // Metadata may arrive after the section is made, and whether the switch can be used depends on
    // it.
    connect(&model, &VideoTrimmerViewModel::metadataChanged, this, &CursorSection::refresh);
    refresh();
}

void CursorSection::refresh()
{
    const CursorOverlaySettings& s = m_model.cursorOverlaySettings();
    const auto* metadata = m_model.metadata();
    // Metadata decides only whether the switch can be used. Its checked state and the body's
    // visibility follow the settings alone, so the rows can show below a disabled switch.
    m_switch->setEnabled(metadata && !metadata->cursorPositions.empty());
    {
        // Unblocked, a value put in here would pass for the user's edit and be written back to the
        // model. The slider rows need no blocker, as their setValue() emits nothing.
        const QSignalBlocker a(m_switch), b(m_motionBlur), c(m_speed);
        m_switch->setChecked(s.enabled);
        m_motionBlur->setChecked(s.motionBlurEnabled);
        const auto speed = std::find(
            kAllCursorAnimationSpeeds.begin(), kAllCursorAnimationSpeeds.end(), s.animationSpeed);
        m_speed->setCurrentIndex(int(speed - kAllCursorAnimationSpeeds.begin()));
    }
    m_scale->setValue(s.scale);
    m_smooth->setValue(s.smoothing);
    m_blur->setValue(s.motionBlurIntensity);
    m_body->setVisible(s.enabled);
    // Set even while the body is hidden, so that the row is right when the body shows again.
    m_blur->setVisible(s.motionBlurEnabled);
}

} // namespace qv::ui
