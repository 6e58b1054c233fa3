/*
 * Builds the column's three buttons and passes their clicks on as signals, leaving the work to
 * whoever listens. The model is used here only to switch the export button off and on as its
 * exporting state changes.
 */
#include "ui/trimmer/ExportSection.h"

#include "editing/VideoTrimmerViewModel.h"
#include "ui/style/Symbol.h"
#include "ui/style/SymbolTint.h"
#include "ui/trimmer/TrimmerFonts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

ExportSection::ExportSection(VideoTrimmerViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_export(new QPushButton(QStringLiteral("Export"), this))
{
    setObjectName(QStringLiteral("exportSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    m_export->setObjectName(QStringLiteral("exportButton"));
    m_export->setAccessibleName(QStringLiteral("Export"));
    m_export->setIcon(Symbol::pixmap(QStringLiteral("square.and.arrow.up"), 16, Qt::white));
    m_export->setFont(trimmerFonts::sized(10, QFont::DemiBold));
    m_export->setDefault(true);
    m_export->setMinimumHeight(32);
    // Tab reaches the button, but a click leaves the keyboard focus where it was.
    m_export->setFocusPolicy(Qt::TabFocus);
    QPalette prominent = m_export->palette();
    // Without a group, setColor() fills the active, inactive and disabled groups alike, so the
    // disabled colours have to be set after these two.
    prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, Qt::white);
    // Off while an export runs: plainly greyed out.
    prominent.setColor(QPalette::Disabled, QPalette::Button, QColor(200, 200, 205));
    prominent.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 135));
    m_export->setPalette(prominent);
    layout->addWidget(m_export, 0, Qt::AlignRight);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* reveal = new QPushButton(this);
    reveal->setObjectName(QStringLiteral("revealButton"));
    reveal->setAccessibleName(QStringLiteral("Reveal in File Manager"));
    reveal->setToolTip(QStringLiteral("Reveal in File Manager"));
    symbolTint::follow(
        reveal, QStringLiteral("folder"), 14, symbolTint::role(QPalette::ButtonText));
    reveal->setFocusPolicy(Qt::TabFocus);
    auto* close = new QPushButton(this);
    close->setObjectName(QStringLiteral("exportCloseButton"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    symbolTint::follow(close, QStringLiteral("xmark"), 12, symbolTint::role(QPalette::ButtonText));
    close->setFocusPolicy(Qt::TabFocus);
    row->addWidget(reveal);
    row->addWidget(close);
    layout->addLayout(row);
    // An alignment can be set only for an item the layout already holds, so this comes after
    // addLayout().
    layout->setAlignment(row, Qt::AlignRight);
    // Takes up the spare height, so that the buttons stay together at the top.
    layout->addStretch(1);

    connect(m_export, &QPushButton::clicked, this, &ExportSection::exportRequested);
    connect(reveal, &QPushButton::clicked, this, &ExportSection::revealRequested);
    connect(close, &QPushButton::clicked, this, &ExportSection::closeRequested);
    // The captured reference leads to the model itself, not to the constructor's parameter, so it
    // holds after the constructor returns. The connection ends with this widget.
    connect(&model, &VideoTrimmerViewModel::isExportingChanged, this,
        [this, &model] { m_export->setEnabled(!model.isExporting()); });
    // The signal tells only of later changes, so an export already running has to be noticed here.
    m_export->setEnabled(!model.isExporting());
}

} // namespace qv::ui
