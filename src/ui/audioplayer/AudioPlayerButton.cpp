/*
 * Paints the button from a handful of fields: hover events, setSymbol and setBusy change a field
 * and ask for a repaint, and paintEvent draws from the current values. A timer that runs only
 * while the button is busy moves the spinner on by one step and repaints. Setting the symbol or
 * busy state it already has does nothing.
 */
#include "ui/audioplayer/AudioPlayerButton.h"

#include "ui/audioplayer/AudioPlayerColors.h"
#include "ui/style/Symbol.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

namespace {

constexpr double kPlateRadius = 6;
// Not 0: a hidden plate still belongs to the button.
constexpr float kHiddenOpacity = 0.00001f;
constexpr int kSpinnerSteps = 12;
// Twelve steps of 80 ms make one turn in 960 ms.
constexpr int kSpinnerStepMs = 80;
// The indicator at 0.7 of its usual 20 points.
constexpr double kSpinnerSide = 20 * 0.7;

} // namespace

AudioPlayerButton::AudioPlayerButton(
    const QString& symbol, int symbolSize, QColor color, QSize size, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_symbolSize(symbolSize)
    , m_color(color)
    , m_size(size)
{
    // Has Qt deliver HoverEnter and HoverLeave, which event() below relies on.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(size);
    m_spinner.setInterval(kSpinnerStepMs);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % kSpinnerSteps;
        update();
    });
}

void AudioPlayerButton::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void AudioPlayerButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        m_spinner.start();
    else
        m_spinner.stop();
    update();
}

bool AudioPlayerButton::event(QEvent* event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        m_hovering = event->type() == QEvent::HoverEnter;
        update();
    }
    return QAbstractButton::event(event);
}

void AudioPlayerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), kPlateRadius, kPlateRadius);
    painter.fillPath(plate, AudioPlayerColors::secondary(m_hovering ? 0.1f : kHiddenOpacity));
    // Set after the plate is filled, so a disabled button dims its symbol or spinner but not its
    // plate.
    if (!isEnabled())
        painter.setOpacity(0.5);
    if (m_busy) {
        // Twelve spokes, the leading one brightest, turning a step at a time.
        const QPointF centre = QRectF(rect()).center();
        const double outer = kSpinnerSide / 2;
        painter.translate(centre);
        for (int i = 0; i < kSpinnerSteps; ++i) {
            // How many steps ago this spoke led; adding kSpinnerSteps keeps the remainder from
            // going negative. At step 2, spoke 2 has age 0 and full alpha, spoke 1 age 1 and 11/12
            // of it, spoke 3 age 11 and 1/12.
            const int age = (m_spinnerStep - i + kSpinnerSteps) % kSpinnerSteps;
            QColor color = m_color;
            color.setAlphaF(color.alphaF() * (1.0 - age / double(kSpinnerSteps)));
            painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.save();
            // Spokes stand 30 degrees apart; save and restore keep one rotation from adding to the
            // next.
            painter.rotate(i * 360.0 / kSpinnerSteps);
            painter.drawLine(QPointF(0, -outer * 0.5), QPointF(0, -outer));
            painter.restore();
        }
        return;
    }
    const QPixmap symbol = Symbol::pixmap(m_symbol, m_symbolSize, m_color);
    painter.drawPixmap((width() - m_symbolSize) / 2 + m_offset.x(),
        (height() - m_symbolSize) / 2 + m_offset.y(), symbol);
}

} // namespace qv::ui
