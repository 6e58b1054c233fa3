/*
 * Builds the inspector's background card and keeps it in step with two owners of state. The on/off
 * switch and the gradient belong to the view model, while the selected preset and the four slider
 * values belong to the settings store. A control's signal writes to the owner, the owner's change
 * signal calls refresh(), and refresh() copies the stored values back into the controls.
 */
#include "ui/trimmer/BackgroundSection.h"

#include "editing/VideoTrimmerViewModel.h"
#include "ui/trimmer/CardSliderRow.h"
#include "ui/trimmer/GradientPresetPicker.h"
#include "ui/trimmer/SwitchToggle.h"
#include "ui/trimmer/TrimmerFonts.h"
#include "ui/trimmer/TrimmerSettingsStore.h"

#include <QFrame>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv::ui {
namespace {

// The mark tells which gradient is drawn: the selected preset while the model's gradient is that
// preset's own, no button for a gradient of another making (the model's first gradient, or one
// a package brought).
GradientPreset markedPreset(GradientPreset selected, const std::optional<GradientSettings>& drawn)
{
    // With no gradient in the model, purple's stands in: if purple is selected it stays marked,
    // while a selected preset with other colours or another angle gives custom.
    const GradientSettings own = gradientSettings(selected);
    const GradientSettings shown = drawn.value_or(gradientSettings(GradientPreset::purple));
    // Colours and angle must both be exactly equal, so a gradient with a preset's colours but
    // turned by one degree counts as custom.
    return shown.colors == own.colors && shown.angle == own.angle ? selected
                                                                  : GradientPreset::custom;
}

} // namespace

// The rows and the picker take m_body as their parent, so m_body has to be declared before them in
// the class: members are initialised in declaration order, whatever order this list has.
BackgroundSection::BackgroundSection(
    VideoTrimmerViewModel& model, TrimmerSettingsStore& settings, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_settings(settings)
    , m_switch(new SwitchToggle(QStringLiteral("Background"), this))
    , m_body(new QWidget(this))
    , m_picker(new GradientPresetPicker(m_body))
    , m_pad(
          new CardSliderRow(QStringLiteral("Pad"), 24, 40, 320, 28, CardSliderRow::kWhole, m_body))
    , m_radius(
          new CardSliderRow(QStringLiteral("Rad"), 24, 0, 80, 28, CardSliderRow::kWhole, m_body))
    , m_opacity(new CardSliderRow(
          QStringLiteral("Opacity"), 42, 0, 1, 28, CardSliderRow::kPercent, m_body))
    , m_blur(
          new CardSliderRow(QStringLiteral("Blur"), 42, 0, 60, 28, CardSliderRow::kWhole, m_body))
{
    setObjectName(QStringLiteral("backgroundSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_switch->setObjectName(QStringLiteral("backgroundSwitch"));
    m_switch->setSymbol(QStringLiteral("rectangle.fill"));
    m_switch->setFont(trimmerFonts::sized(9.5, QFont::Medium));
    layout->addWidget(m_switch);
    // Everything but the switch sits inside m_body, so refresh() can hide the whole card with one
    // call.
    layout->addWidget(m_body);

    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    body->addWidget(m_picker);
    m_pad->setObjectName(QStringLiteral("padRow"));
    m_radius->setObjectName(QStringLiteral("radRow"));
    m_opacity->setObjectName(QStringLiteral("screenShadowOpacityRow"));
    m_blur->setObjectName(QStringLiteral("screenShadowBlurRow"));
    body->addWidget(m_pad);
    body->addWidget(m_radius);
    auto* divider = new QFrame(m_body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    body->addSpacing(2);
    body->addWidget(divider);
    body->addSpacing(2);
    auto* title = new QLabel(QStringLiteral("Screen Shadow"), m_body);
    title->setFont(trimmerFonts::caption2());
    title->setForegroundRole(QPalette::PlaceholderText);
    body->addWidget(title);
    body->addWidget(m_opacity);
    body->addWidget(m_blur);

    // The handler only writes to the model; the body is shown or hidden when
    // backgroundEnabledChanged comes back to refresh().
    connect(m_switch, &SwitchToggle::toggled, this,
        [this](bool on) { m_model.setBackgroundEnabled(on); });
    connect(&model, &VideoTrimmerViewModel::backgroundEnabledChanged, this,
        &BackgroundSection::refresh);
    // A choice in the picker reaches two owners through two signals: the preset goes to the store
    // here, the gradient to the model below. A refresh() that runs between the two sees a pair
    // that does not match and marks custom until the second arrives.
    connect(m_picker, &GradientPresetPicker::selectedPresetChanged, this,
        [this](GradientPreset preset) {
            m_settings.change([&](TrimmerSettings& s) { s.selectedGradientPreset = preset; });
        });
    connect(m_picker, &GradientPresetPicker::gradientSettingsChosen, this,
        [this](const GradientSettings& gradient) {
            // The settings are copied, changed in one field and written back whole, so that the
            // other background settings survive a new gradient.
            BackgroundSettings background = m_model.backgroundSettings();
            background.gradient = gradient;
            m_model.setBackgroundSettings(background);
        });
    // Ties one row to one field, given as a pointer to member. The inner lambda refers to `value`
    // and `field` by reference, so change() has to run it before it returns.
    auto bind = [this](CardSliderRow* row, double TrimmerSettings::*field) {
        connect(row, &CardSliderRow::valueChanged, this, [this, field](double value) {
            m_settings.change([&](TrimmerSettings& s) { s.*field = value; });
        });
    };
    bind(m_pad, &TrimmerSettings::paddingPixels);
    bind(m_radius, &TrimmerSettings::backgroundCornerRadius);
    bind(m_opacity, &TrimmerSettings::screenShadowOpacity);
    bind(m_blur, &TrimmerSettings::screenShadowRadius);
    connect(&settings, &TrimmerSettingsStore::changed, this, &BackgroundSection::refresh);
    connect(&model, &VideoTrimmerViewModel::backgroundSettingsChanged, this,
        &BackgroundSection::refresh);
    // The connections only bring later changes; this call fills the controls with the present
    // values.
    refresh();
}

void BackgroundSection::refresh()
{
    const TrimmerSettings& s = m_settings.value();
    {
        // Without the blocker setChecked() would emit toggled() and send the value just read back
        // to the model.
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(m_model.backgroundEnabled());
    }
    m_body->setVisible(m_model.backgroundEnabled());
    // Only the mark becomes custom here; the store keeps its selected preset, so the mark returns
    // once the model's gradient matches that preset again.
    m_picker->setSelectedPreset(
        markedPreset(s.selectedGradientPreset, m_model.backgroundSettings().gradient));
    m_pad->setValue(s.paddingPixels);
    m_radius->setValue(s.backgroundCornerRadius);
    m_opacity->setValue(s.screenShadowOpacity);
    m_blur->setValue(s.screenShadowRadius);
}

} // namespace qv::ui
