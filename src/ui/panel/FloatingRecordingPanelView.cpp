/*
 * Builds the bar, keeps it in step with the controller and paints it. The constructor lays out the
 * dot, text and buttons; after that, a stateChanged signal from the controller runs refresh(),
 * which reads the controller afresh. Clicks go the other way, straight into the controller, and
 * the view changes nothing itself until the next signal. Painting, clip mask and pointer region
 * are all derived from barRect(), the window less its shadow margins, so mask and region have to
 * be rebuilt when the size changes.
 */
#include "ui/panel/FloatingRecordingPanelView.h"

#include "platform/x11/WindowInputRegion.h"
#include "ui/panel/FloatingRecordingPanelController.h"
#include "ui/panel/PanelCircleButton.h"
#include "ui/style/BackgroundDrag.h"
#include "ui/style/DevicePixels.h"

#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdint>
#include <vector>

namespace qv::ui {

namespace {

constexpr int kDotSide = 12;
// The bar's shadow: black at 0.3, radius 10, offset 5 down; the blur reaches 15 past its shape.
constexpr int kPaddingX = 16;
// With the 28-point buttons a row needs 10 + 28 + 10 = 48, so the minimum height of 50 decides
// unless the text is taller.
constexpr int kPaddingY = 10;

// The status dot: red while recording or starting, yellow with a yellow glow while paused.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kDotSide, kDotSide);
        m_glow = new QGraphicsDropShadowEffect(this);
        m_glow->setOffset(0, 0);
        m_glow->setBlurRadius(8);
        // The widget takes ownership of the effect; m_glow only keeps a way to recolour it.
        setGraphicsEffect(m_glow);
    }
    void setColor(QColor color)
    {
        m_color = color;
        // The glow takes the dot's own hue at 0.6 opacity, so it is red as well as yellow.
        QColor glow = color;
        glow.setAlphaF(0.6f);
        m_glow->setColor(glow);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(0, 0, kDotSide, kDotSide));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.3f), 1));
        // A 1-wide pen straddles its path: with edges at 0.5 and 11.5 the ring covers 0 to 12 and
        // is not cut off by the widget.
        painter.drawEllipse(QRectF(0.5, 0.5, kDotSide - 1, kDotSide - 1));
    }

private:
    // Set by the refresh() at the end of the view's constructor, before the first paint.
    QColor m_color;
    QGraphicsDropShadowEffect* m_glow = nullptr;
};

// Shared by the painting and barRegion(), so the drawn corners and the clipped ones have the same
// radius.
QPainterPath barPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(
        rect, FloatingRecordingPanelView::kCornerRadius, FloatingRecordingPanelView::kCornerRadius);
    return path;
}

} // namespace

// The controller is held by reference and must outlive the view.
FloatingRecordingPanelView::FloatingRecordingPanelView(
    FloatingRecordingPanelController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("floatingRecordingPanel"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    new BackgroundDrag(this);

    auto* dot = new StatusDot(this);
    dot->setObjectName(QStringLiteral("statusDot"));
    m_dot = dot;

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusText"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(16);
    font.setWeight(QFont::Medium);
    m_statusLabel->setFont(font);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setTextFormat(Qt::PlainText);
    QPalette palette = m_statusLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_statusLabel->setPalette(palette);
    // Always its whole text: the panel grows instead of cutting it.
    m_statusLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_pauseButton = new PanelCircleButton(QStringLiteral("pause.fill"), Qt::white, this);
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    m_stopButton = new PanelCircleButton(QStringLiteral("stop.fill"), recordingRed(), this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    QColor stopFill = recordingRed();
    stopFill.setAlphaF(0.9f);
    m_stopButton->setFill(stopFill);

    connect(m_pauseButton, &QAbstractButton::clicked, this, [this] {
        if (!m_controller.isStarting())
            m_controller.togglePause();
    });
    // One button with two actions: the state is read at the moment of the click, so a click just
    // after the start has finished stops the recording instead of cancelling it.
    connect(m_stopButton, &QAbstractButton::clicked, this, [this] {
        if (m_controller.isStarting())
            m_controller.cancelPreparation();
        else
            m_controller.stopRecording();
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
    row->setSpacing(12);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_statusLabel, 0, Qt::AlignVCenter);
    // Takes up the spare width, so the buttons stay at the right edge when the bar is wider than
    // its content.
    row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(m_pauseButton, 0, Qt::AlignVCenter);
    row->addWidget(m_stopButton, 0, Qt::AlignVCenter);

    connect(&m_controller, &FloatingRecordingPanelController::stateChanged, this,
        &FloatingRecordingPanelView::refresh);
    // The signal reports only later changes, so the present state is shown once here.
    refresh();
}

// Fractions are dropped: 75.9 gives "01:15", and 3725 gives "62:05". The upper bound stays below
// the largest int64_t, about 9.22e18, because converting a larger double is undefined.
QString FloatingRecordingPanelView::formatDuration(double seconds)
{
    // Only finite, non-negative counts come from the panel's clock; anything else shows zero.
    const int64_t t
        = std::isfinite(seconds) && seconds > 0 && seconds < 9.0e18 ? int64_t(seconds) : 0;
    return QString::asprintf(
        "%02lld:%02lld", static_cast<long long>(t / 60), static_cast<long long>(t % 60));
}

QString FloatingRecordingPanelView::statusText() const
{
    if (m_controller.isStarting()) {
        // A count of 3 shows "Rec in 3"; at zero or below the text falls through to "Starting...".
        if (m_controller.startingCountdown() > 0)
            return QStringLiteral("Rec in %1").arg(m_controller.startingCountdown());
        return QStringLiteral("Starting...");
    }
    return formatDuration(m_controller.recordingDuration());
}

QColor FloatingRecordingPanelView::dotColor() const
{
    return m_controller.isPaused() ? pausedYellow() : recordingRed();
}

void FloatingRecordingPanelView::refresh()
{
    const bool paused = m_controller.isPaused();
    const bool starting = m_controller.isStarting();
    // StatusDot is local to this source file, so the member is a plain QWidget pointer. The cast
    // holds because the constructor stores nothing else in it.
    static_cast<StatusDot*>(m_dot)->setColor(dotColor());

    m_statusLabel->setText(statusText());
    const int textWidth = m_statusLabel->fontMetrics().horizontalAdvance(m_statusLabel->text());
    // The floor keeps the bar from changing width with small changes of the text, and longer text
    // still widens it. While running, a text 50 wide gives max(55, 52) = 55 and one 70 wide gives
    // 72.
    m_statusLabel->setFixedWidth(std::max(starting ? 92 : 55, textWidth + 2));

    m_pauseButton->setSymbol(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    QColor pauseFill = paused ? pausedYellow() : QColor(Qt::white);
    pauseFill.setAlphaF(paused ? 0.8f : 0.2f);
    m_pauseButton->setFill(pauseFill);
    const QString pauseHelp = paused ? tr("Resume") : tr("Pause");
    m_pauseButton->setToolTip(pauseHelp);
    m_pauseButton->setAccessibleName(pauseHelp);
    m_pauseButton->setEnabled(!starting);

    // Has to follow the same isStarting() test as the click handler, or the tool tip would promise
    // the other action.
    const QString stopHelp = starting ? tr("Cancel") : tr("Stop Recording");
    m_stopButton->setToolTip(stopHelp);
    m_stopButton->setAccessibleName(stopHelp);
}

QMargins FloatingRecordingPanelView::shadowMargins() const
{
    return m_shadow.castMargins();
}

QRect FloatingRecordingPanelView::barRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

// Turning the shadow off does not bring the rounded shape back; that takes a separate
// setShaped(true).
void FloatingRecordingPanelView::setShadowed(bool shadowed)
{
    if (m_shadow.isCast() == shadowed)
        return;
    // The bar keeps its place on screen: the window grows around it.
    const QRect placed = m_shadow.setCast(shadowed, geometry());
    const QMargins now = shadowMargins();
    // The shadow's margins are added to the padding, so the row stays inside the bar and not in
    // the shadow.
    layout()->setContentsMargins(QMargins(kPaddingX, kPaddingY, kPaddingX, kPaddingY) + now);
    // Grown likewise, so the limit still applies to the bar: margins of 15 on both sides would
    // make the minimum width 250. It comes before setGeometry(), since the old, larger minimum
    // would hold the window too big when the shadow goes.
    setMinimumSize(QSize(kMinimumWidth, kMinimumHeight).grownBy(now));
    setGeometry(placed);
    // A shadow is drawn where the window is translucent: a shape would cut it off.
    if (shadowed)
        setShaped(false);
    update();
}

void FloatingRecordingPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_shadow.isCast())
        m_shadow.paint(painter, rect(), barRect(), kCornerRadius);
    // The half-point inset keeps the 1-wide outline within barRect(), the edge that mask and input
    // region follow.
    const QRectF bar = QRectF(barRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(barPath(bar), backgroundDark());
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.15f), 1));
    painter.drawPath(barPath(bar));
}

void FloatingRecordingPanelView::setShaped(bool shaped)
{
    // Remembered because resizeEvent() has to apply the shape again at the new size.
    m_shaped = shaped;
    applyShape();
}

// Regions have whole-number edges and no smoothing: the curve is flattened to a polygon and
// rounded, so the corners are stepped.
QRegion FloatingRecordingPanelView::barRegion() const
{
    return QRegion(barPath(QRectF(barRect())).toFillPolygon().toPolygon());
}

void FloatingRecordingPanelView::applyShape()
{
    if (m_shaped)
        setMask(barRegion());
    else
        clearMask();
    // Needed with and without a mask: under a shadow there is no mask, yet the margins must still
    // let the pointer through.
    applyInputRegion();
}

void FloatingRecordingPanelView::applyInputRegion()
{
    // Only the bar takes the pointer: a press in the shadow's margins reaches what lies beneath,
    // and the recording's clicks, as where nothing is drawn at all.
    if (!testAttribute(Qt::WA_WState_Created))
        return; // set when the window is made and shows
    // The server takes the region in the window's pixels, the bar is laid out in points.
    const double scale = devicePixelRatioF();
    // A rounded region breaks down into several rectangles, with narrower strips where the corners
    // curve.
    std::vector<platform::Rect> rects;
    for (const QRect& r : barRegion()) {
        const QRect pixels = DevicePixels::localToPixels(QRectF(r), scale);
        rects.emplace_back(pixels.x(), pixels.y(), pixels.width(), pixels.height());
    }
    // winId() would itself create the native window if there were none; the early return above
    // prevents that.
    platform::setWindowInputRegion(static_cast<uint32_t>(winId()), rects);
}

void FloatingRecordingPanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Mask and input region were computed from the old size and would cut or miss part of the bar.
    applyShape();
}

void FloatingRecordingPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Calls made before the native window existed returned without setting a region, so it is set
    // now.
    applyInputRegion();
}

} // namespace qv::ui
