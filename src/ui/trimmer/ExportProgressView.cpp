/*
 * Turns the model's progress, a fraction, into a bar position and a text, and paints the rounded
 * card behind them. The constructor and each exportProgressChanged run refresh(), which reads the
 * progress anew from the model.
 */
#include "ui/trimmer/ExportProgressView.h"

#include "editing/VideoTrimmerViewModel.h"
#include "ui/trimmer/TrimmerFonts.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {
// The widget is larger than its card by this much on every side. The layout's margins and
// paintEvent() both count it in, which keeps the contents 24 inside the card.
constexpr int kShadow = 10;
}

ExportProgressView::ExportProgressView(VideoTrimmerViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_bar(new QProgressBar(this))
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("exportProgressView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24 + kShadow, 24 + kShadow, 24 + kShadow, 24 + kShadow);
    layout->setSpacing(16);
    m_bar->setObjectName(QStringLiteral("exportProgressBar"));
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(200);
    layout->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_label->setObjectName(QStringLiteral("exportProgressLabel"));
    m_label->setFont(trimmerFonts::sized(11, QFont::Medium));
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label, 0, Qt::AlignHCenter);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelExportButton"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    connect(cancel, &QPushButton::clicked, this, [this] { m_model.cancelExport(); });
    connect(
        &model, &VideoTrimmerViewModel::exportProgressChanged, this, &ExportProgressView::refresh);
    refresh();
}

QString ExportProgressView::progressText(double progress)
{
    const double percent = progress * 100.0;
    // Converting NaN or infinity to an integer is undefined, hence the check before the cast.
    const long long shown = std::isfinite(percent) ? static_cast<long long>(percent) : 0;
    return QStringLiteral("Exporting: %1%").arg(shown);
}

void ExportProgressView::refresh()
{
    const double progress = m_model.exportProgress();
    // The bar counts thousandths: 0.4567 gives 456, beside a text of 45%. The clamp matters
    // because QProgressBar ignores a value outside its range.
    m_bar->setValue(std::isfinite(progress) ? int(std::clamp(progress, 0.0, 1.0) * 1000) : 0);
    m_label->setText(progressText(progress));
}

void ExportProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // A soft shadow all round, no offset.
    for (int i = kShadow; i > 0; --i) {
        // Ten shapes of about 2% black overlap: the outer edge gets one layer and the card's rim
        // all ten, about 18%. The radius grows with each shape to keep the corners concentric.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.33f / kShadow * 0.6f));
        painter.drawRoundedRect(card.adjusted(-i, -i, i, i), 12 + i, 12 + i);
    }
    // Painted last, to cover the middle of the shadow; the pen is still off, so the card has no
    // outline.
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(card, 12, 12);
}

} // namespace qv::ui
