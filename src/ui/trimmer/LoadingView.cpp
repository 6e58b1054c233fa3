/*
 * Draws a turning spinner over black with a label beneath it. The timer starts when the view is
 * shown and stops when it is hidden; each tick moves m_step on by one spoke and asks for a
 * repaint, and paintEvent() works out every spoke's fade from m_step alone.
 */
#include "ui/trimmer/LoadingView.h"

#include "ui/trimmer/TrimmerFonts.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::ui {

namespace {
constexpr int kSpinnerSide = 24; // 16-point standard size, enlarged by 1.5
constexpr int kSpokes = 12;
} // namespace

LoadingView::LoadingView(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("loadingView"));
    // Qt no longer clears the background, so paintEvent() must fill the whole rect first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch(1);
    // Keeps the spinner's place free: it is painted, not laid out.
    layout->addSpacing(kSpinnerSide);
    auto* label = new QLabel(QStringLiteral("Loading video..."), this);
    label->setObjectName(QStringLiteral("loadingLabel"));
    label->setFont(trimmerFonts::sized(11));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.6f, 0.6f, 0.62f));
    label->setPalette(palette);
    layout->addWidget(label);
    layout->addStretch(1);
    // Twelve steps of 80 ms make a turn of about one second.
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void LoadingView::showEvent(QShowEvent*)
{
    m_timer->start();
}

void LoadingView::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

void LoadingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    // The spinner sits above the label, in the middle of the view.
    const QPointF centre(width() / 2.0, height() / 2.0 - 8 - kSpinnerSide / 2.0);
    painter.translate(centre);
    for (int i = 0; i < kSpokes; ++i) {
        // Adding kSpokes keeps this from going negative: step 2, spoke 5 gives age 9 and opacity
        // 0.37.
        const int age = (m_step - i + kSpokes) % kSpokes;
        painter.setPen(QPen(QColor::fromRgbF(0.8f, 0.8f, 0.82f, 1.0f - age * 0.07f), 2.5,
            Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -kSpinnerSide * 0.25), QPointF(0, -kSpinnerSide * 0.5));
        painter.rotate(360.0 / kSpokes);
    }
}

} // namespace qv::ui
