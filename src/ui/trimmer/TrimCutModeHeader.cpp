/*
 * Shows a file name beside a symbol and a button that reflect the model's cut mode. A click only
 * toggles the model; its change signal then leads to the refresh that updates both, so the header
 * also follows changes made elsewhere.
 */
#include "ui/trimmer/TrimCutModeHeader.h"

#include "editing/VideoTrimmerViewModel.h"
#include "ui/style/SymbolTint.h"
#include "ui/trimmer/TrimmerFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qv::ui {

TrimCutModeHeader::TrimCutModeHeader(
    VideoTrimmerViewModel& model, const QString& fileName, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_symbol(new QLabel(this))
    , m_button(new QPushButton(this))
{
    setObjectName(QStringLiteral("trimCutModeHeader"));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    layout->addWidget(m_symbol);
    auto* name = new QLabel(fileName, this);
    // Keeps a file name that contains markup from being rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setFont(trimmerFonts::sized(10, QFont::Bold));
    // The name's own width is ignored, so a long one cannot widen the bar.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(name, 1);
    m_button->setObjectName(QStringLiteral("cutModeButton"));
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] { m_model.toggleCutMode(); });
    connect(&model, &VideoTrimmerViewModel::isCutModeChanged, this, &TrimCutModeHeader::refresh);
    // The signal reports changes only, so the starting state is read here.
    refresh();
}

QString TrimCutModeHeader::buttonText() const
{
    return m_button->text();
}

void TrimCutModeHeader::refresh()
{
    const bool cut = m_model.isCutMode();
    m_symbolName = cut ? QStringLiteral("scissors") : QStringLiteral("timeline.selection");
    symbolTint::follow(m_symbol, m_symbolName, 14, symbolTint::role(QPalette::Text));
    // The button names the mode a click leads to, while the symbol stands for the current one.
    m_button->setText(cut ? QStringLiteral("Trim Mode") : QStringLiteral("Cut Mode"));
}

} // namespace qv::ui
