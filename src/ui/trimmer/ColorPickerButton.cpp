/*
 * Holds the chosen colour and shows it as the well's icon. A click opens a dialog that starts from
 * the current colour; an accepted choice goes to pick(), which stores it, redraws the swatch and
 * then tells the listeners.
 */
#include "ui/trimmer/ColorPickerButton.h"

#include "ui/trimmer/TrimmerFonts.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

namespace qv::ui {

ColorPickerButton::ColorPickerButton(
    const CodableColor& color, const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_well(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label, this);
    text->setTextFormat(Qt::PlainText);
    text->setFont(trimmerFonts::subheadline());
    layout->addWidget(text);
    m_well->setObjectName(QStringLiteral("colorWell"));
    m_well->setAccessibleName(label);
    layout->addWidget(m_well);
    connect(m_well, &QToolButton::clicked, this, [this] {
        auto* dialog = new QColorDialog(m_color.qColor(), this);
        dialog->setOption(QColorDialog::ShowAlphaChannel);
        // open() returns at once, so the dialog outlives this handler and has to free itself on
        // closing. A cancelled dialog emits no colorSelected.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QColorDialog::colorSelected, this, &ColorPickerButton::pick);
        dialog->open();
    });
    showSwatch();
}

void ColorPickerButton::pick(const QColor& picked)
{
    if (!picked.isValid())
        return;
    // The picked colour may be held as HSV, so it is turned into RGB before the conversion.
    m_color = CodableColor::fromQColor(picked.toRgb());
    showSwatch();
    emit colorChanged(m_color);
}

void ColorPickerButton::showSwatch()
{
    QPixmap swatch(28, 16);
    swatch.fill(m_color.qColor());
    m_well->setIcon(swatch);
    m_well->setIconSize(swatch.size());
}

} // namespace qv::ui
