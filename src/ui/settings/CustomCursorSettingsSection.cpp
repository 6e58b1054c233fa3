/*
 * Builds a switch over an indented block of cursor options whose values live in the settings
 * store. The simple rows read and write their keys through bindings; the ripple colour instead
 * goes from the well's picked signal to storeRippleColor, which writes three keys. refresh brings
 * visibility and the shown colour back in line with the store. It runs at the end of construction,
 * after a pick, and when one of five observed keys changes.
 */
#include "ui/settings/CustomCursorSettingsSection.h"

#include "model/CursorStyle.h"
#include "platform/desktop/SettingsStore.h"
#include "services/CursorRippleColor.h"
#include "ui/settings/ColorWell.h"
#include "ui/settings/SPicker.h"
#include "ui/settings/SToggle.h"
#include "ui/settings/SettingsText.h"
#include "ui/settings/SliderRow.h"
#include "ui/settings/StoredSetting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::ui {
namespace {

const QString kEnable = QStringLiteral("enableCustomCursor");
const QString kStyle = QStringLiteral("cursorStyle");
const QString kRipple = QStringLiteral("enableCursorRippleEffect");
// The component keys come from CursorRippleColor, whose stored() also supplies the colour shown
// here, so this section does not spell them a second time.
const QString kRed = QLatin1String(CursorRippleColor::kRedKey);
const QString kGreen = QLatin1String(CursorRippleColor::kGreenKey);
const QString kBlue = QLatin1String(CursorRippleColor::kBlueKey);

QString text(std::string_view view)
{
    // A string_view need not end in a null character, so its length is passed along with the
    // pointer.
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// The colour recordings draw, shown opaque: the well shows no opacity.
QColor storedRippleColor()
{
    CodableColor color = CursorRippleColor::stored(platform::SettingsStore::shared());
    color.alpha = 1.0;
    return color.qColor();
}

} // namespace

CustomCursorSettingsSection::CustomCursorSettingsSection(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customCursorSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_toggle = new SToggle(QStringLiteral("Enable Custom Cursor"),
        StoredSetting::boolean(kEnable, false), QStringLiteral("Custom cursor with animations"),
        this);
    m_toggle->setObjectName(QStringLiteral("customCursorToggle"));
    layout->addWidget(m_toggle);

    m_options = new QWidget(this);
    auto* options = new QVBoxLayout(m_options);
    options->setContentsMargins(20, 0, 0, 0);
    options->setSpacing(8);
    std::vector<PickerChoice> styles;
    // The label is the display name and the tag is the raw value as a QString, the same form the
    // picker's getter returns below.
    for (CursorStyle style : kAllCursorStyles)
        styles.push_back({ text(displayName(style)), QVariant(text(rawValue(style))) });
    m_style = new SPicker(QStringLiteral("Style"),
        { [] {
             // Two fallbacks apply: an unset key reads as "circle", and text that names no known
             // style becomes CursorStyle::circle. The getter only reads, so an unknown stored
             // value stays in the store until the user picks a style.
             const auto style = cursorStyleFromRawValue(
                 StoredSetting::readText(kStyle, QStringLiteral("circle")).toStdString());
             return QVariant(text(rawValue(style.value_or(CursorStyle::circle))));
         },
            [](const QVariant& tag) { StoredSetting::write(kStyle, tag.toString()); }, { kStyle } },
        std::move(styles), std::nullopt, m_options);
    m_style->setObjectName(QStringLiteral("cursorStylePicker"));
    m_size = new SliderRow(
        QStringLiteral("Size:"), StoredSetting::number(QStringLiteral("cursorSize"), 24.0), 16, 48,
        2, [](double value) { return SettingsText::wholePart(value) + QStringLiteral("pt"); },
        m_options);
    m_size->setObjectName(QStringLiteral("cursorSizeRow"));
    m_scale = new SToggle(QStringLiteral("Scale Animation"),
        StoredSetting::boolean(QStringLiteral("enableCursorScaleAnimation"), true), std::nullopt,
        m_options);
    m_scale->setObjectName(QStringLiteral("scaleAnimationToggle"));
    m_ripple = new SToggle(QStringLiteral("Ripple Effect"), StoredSetting::boolean(kRipple, true),
        std::nullopt, m_options);
    m_ripple->setObjectName(QStringLiteral("rippleEffectToggle"));
    m_rippleRow = new QWidget(m_options);
    m_rippleRow->setObjectName(QStringLiteral("rippleColorRow"));
    auto* rippleLayout = new QHBoxLayout(m_rippleRow);
    rippleLayout->setContentsMargins(0, 0, 0, 0);
    auto* rippleLabel = SettingsText::label(
        QStringLiteral("Ripple Color:"), SettingsText::Style::caption, false, m_rippleRow);
    rippleLabel->setFixedWidth(90);
    rippleLayout->addWidget(rippleLabel);
    m_rippleColor = new ColorWell(true, m_rippleRow);
    m_rippleColor->setObjectName(QStringLiteral("rippleColorWell"));
    m_rippleColor->setAccessibleName(QStringLiteral("Ripple Color"));
    rippleLayout->addWidget(m_rippleColor);
    rippleLayout->addStretch(1);
    // The list type is spelled out because the rows have different pointer types, from which a
    // plain braced list could not deduce one. The order here is the order on screen.
    for (QWidget* row :
        std::initializer_list<QWidget*> { m_style, m_size, m_scale, m_ripple, m_rippleRow })
        options->addWidget(row);
    layout->addWidget(m_options);
    // Runs after the widgets it touches exist, and gives them their first state before any change
    // is reported.
    refresh();

    // refresh sets the well through showColor, which does not emit picked, so showing a stored
    // colour never writes it back.
    connect(
        m_rippleColor, &ColorWell::picked, this, &CustomCursorSettingsSection::storeRippleColor);
    // The three component keys are watched too, so a ripple colour changed elsewhere reaches the
    // well.
    for (const QString& key : { kEnable, kRipple, kRed, kGreen, kBlue })
        platform::SettingsStore::shared().observe(
            key, this, [this](const QVariant&) { refresh(); });
}

void CustomCursorSettingsSection::storeRippleColor(const QColor& color)
{
    // Only the colour in device RGB is kept; its opacity is not.
    const QColor rgb = color.toRgb();
    if (!rgb.isValid())
        return;
    // Components are stored as fractions from 0 to 1: pure red is kept as 1.0, 0.0 and 0.0. They
    // are separate keys, so a refresh between two writes would read a mix of old and new; the
    // refresh at the end reads the three new values.
    StoredSetting::write(kRed, static_cast<double>(rgb.redF()));
    StoredSetting::write(kGreen, static_cast<double>(rgb.greenF()));
    StoredSetting::write(kBlue, static_cast<double>(rgb.blueF()));
    refresh();
}

void CustomCursorSettingsSection::refresh()
{
    // The fallbacks here repeat those given to the two switches and must change together with
    // them, or an unset key would show a switch and its rows in disagreement.
    m_options->setVisible(StoredSetting::readBool(kEnable, false));
    // This follows the ripple switch alone. While the options block is hidden the row stays hidden
    // with it, because a child widget is not shown inside a hidden parent.
    m_rippleRow->setVisible(StoredSetting::readBool(kRipple, true));
    m_rippleColor->showColor(storedRippleColor());
}

} // namespace qv::ui
