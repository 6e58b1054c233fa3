/*
 * Builds a row with a title, a range text and buttons, and passes button clicks on as its own
 * signals without acting on them. The owner answers those signals and calls setState, which
 * rewrites the range and switches the fit button. Colours are set apart from the layout:
 * tintSymbols renders the icons and label colours from the palette, once at the end of
 * construction and again at each palette change.
 */
#include "ui/timeline/TrimmerTimelineNavigationBar.h"

#include "ui/style/Symbol.h"
#include "ui/timeline/TimelineStyle.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace qv::ui {

TrimmerTimelineNavigationBar::TrimmerTimelineNavigationBar(QWidget* parent)
    : QWidget(parent)
    , m_range(new QLabel(this))
{
    setObjectName(QStringLiteral("timelineNavigationBar"));
    // Has to exist before the first addButton call, which appends to layout(). The buttons
    // therefore appear in the order of the calls below.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Timeline"), this);
    title->setObjectName(QStringLiteral("timelineTitle"));
    title->setFont(timelineStyle::font(11, QFont::DemiBold));
    layout->addWidget(title);
    m_range->setObjectName(QStringLiteral("timelineRange"));
    m_range->setFont(timelineStyle::monospacedFont(10));
    layout->addWidget(m_range);
    layout->addStretch(1);

    // Connects a click straight to one of this widget's signals, with no slot between.
    auto wire = [this](QToolButton* button, void (TrimmerTimelineNavigationBar::*signal)()) {
        connect(button, &QToolButton::clicked, this, signal);
    };
    wire(addButton("panLeftButton", "chevron.left", QStringLiteral("Pan timeline left")),
        &TrimmerTimelineNavigationBar::panLeftRequested);
    wire(addButton("panRightButton", "chevron.right", QStringLiteral("Pan timeline right")),
        &TrimmerTimelineNavigationBar::panRightRequested);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(16);
    layout->addWidget(divider);
    wire(addButton("zoomOutButton", "minus.magnifyingglass", QStringLiteral("Zoom timeline out")),
        &TrimmerTimelineNavigationBar::zoomOutRequested);
    wire(addButton("zoomInButton", "plus.magnifyingglass", QStringLiteral("Zoom timeline in")),
        &TrimmerTimelineNavigationBar::zoomInRequested);
    // Without a symbol the button stays out of m_symbolButtons and shows text. Its accessible name
    // then replaces the longer help text that addButton set.
    m_fit = addButton("fitButton", nullptr, QStringLiteral("Fit full recording in the timeline"));
    m_fit->setText(QStringLiteral("Fit"));
    m_fit->setAccessibleName(QStringLiteral("Fit"));
    wire(m_fit, &TrimmerTimelineNavigationBar::fitRequested);
    // Runs after all buttons are registered and the title has its object name, since it uses both.
    // setState likewise needs m_fit.
    tintSymbols();
    setState(TimelineViewport(), 0);
}

QToolButton* TrimmerTimelineNavigationBar::addButton(
    const char* objectName, const char* symbol, const QString& help)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    // A click on a button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(timelineStyle::font(11));
    button->setIconSize(QSize(14, 14));
    // Only the pointer to the symbol's name is stored, so the name must outlive the bar, as a
    // string literal does.
    if (symbol)
        m_symbolButtons.emplace_back(button, symbol);
    layout()->addWidget(button);
    return button;
}

// The pixmaps are rendered in a fixed colour and do not follow the palette, so they are made anew
// here. Setting a label's palette notifies that label and not this widget, so changeEvent is not
// entered again.
void TrimmerTimelineNavigationBar::tintSymbols()
{
    const QColor ink = palette().color(QPalette::ButtonText);
    for (const auto& [button, symbol] : m_symbolButtons)
        button->setIcon(Symbol::pixmap(QString::fromLatin1(symbol), 14, ink));
    QPalette labels = palette();
    labels.setColor(QPalette::WindowText, timelineStyle::secondary(palette()));
    // The name must match the one given in the constructor, because the result is used without a
    // test.
    findChild<QLabel*>(QStringLiteral("timelineTitle"))->setPalette(labels);
    labels.setColor(QPalette::WindowText, timelineStyle::tertiary(palette()));
    m_range->setPalette(labels);
}

void TrimmerTimelineNavigationBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        tintSymbols();
    QWidget::changeEvent(event);
}

// Expects the viewport already fitted to the duration, as the timeline passes its displayed one.
void TrimmerTimelineNavigationBar::setState(const TimelineViewport& viewport, double duration)
{
    m_range->setText(formatTime(viewport.visibleStart) + QStringLiteral(" - ")
        + formatTime(viewport.visibleEnd));
    m_fit->setEnabled(duration > 0 && !viewport.isShowingFullDuration());
}

// Rounds before splitting, so 59.5 carries over to "1:00" and 3599.5 to "1:00:00". The ruler's
// labels cut fractions off instead.
QString TrimmerTimelineNavigationBar::formatTime(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    // Saturating: a time beyond any recording still reads as a number of hours.
    const double rounded = std::round(seconds);
    // The upper limit keeps the cast within the range of long long.
    const long long whole = rounded <= 0 ? 0
        : rounded >= 9e15                ? 9'000'000'000'000'000LL
                                         : static_cast<long long>(rounded);
    const long long hours = whole / 3600, minutes = whole % 3600 / 60, rest = whole % 60;
    if (hours > 0)
        return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, rest);
    return QString::asprintf("%lld:%02lld", minutes, rest);
}

void TrimmerTimelineNavigationBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), timelineStyle::controlBackground(palette(), 0.85));
}

} // namespace qv::ui
