/*
 * Builds the overlay of a turning indicator above a bold white label, and paints its own
 * translucent backdrop. It holds no export state, so whoever owns it must show and hide it.
 */
#include "ui/studio/StudioExportPanel.h"

#include "ui/studio/BusyIndicator.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qv::ui {

StudioExportPanel::StudioExportPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("exportPanel"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    // This stretch and the equal one at the end share the spare height, keeping the content
    // vertically centred.
    column->addStretch(1);
    // The platform's small circular indicator (about 20 points) at one and a half times.
    column->addWidget(new BusyIndicator(30, Qt::white, this), 0, Qt::AlignHCenter);
    auto* label = new QLabel(QStringLiteral("Exporting..."), this);
    label->setObjectName(QStringLiteral("exportingLabel"));
    QFont headline = label->font();
    headline.setBold(true);
    label->setFont(headline);
    QPalette white = label->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(white);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void StudioExportPanel::paintEvent(QPaintEvent*)
{
    // Seventy percent black leaves 30 % of what lies beneath: white 255 shows as about 77.
    QPainter(this).fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.7f));
}

} // namespace qv::ui
