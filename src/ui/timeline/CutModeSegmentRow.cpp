/*
 * Draws one segment of the cut list as a card and animates its changes between a plain, a selected
 * and a deleted look. Clicks go through act to the model, whose signals bring the rows back to
 * refresh. When a row's state differs from m_to, refresh either runs m_progress from 0 to 1 or,
 * outside a row's action, jumps to the end. The button and the painting both derive from m_from,
 * m_to, m_fromLook and m_progress, so these have to change together. Texts are read from the model
 * by segment id when they are needed.
 */
#include "ui/timeline/CutModeSegmentRow.h"

#include "editing/VideoTrimmerViewModel.h"
#include "ui/style/Symbol.h"
#include "ui/timeline/TimelineStyle.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

namespace qv::ui {

using namespace timelineStyle;

namespace {

// The model whose rows animate what changes now: set while a row's action runs, so the rows
// that the action changes elsewhere (the selection leaving one) animate with it.
const VideoTrimmerViewModel* g_acting = nullptr;

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Colours mixed as they cover (premultiplied), so a clear end takes the other end's hue.
QColor mix(const QColor& a, const QColor& b, double t)
{
    // Clear blue mixed halfway with red of alpha 0.3 gives alpha 0.15 and a red channel of r * 0.3
    // * 0.5 / 0.15 = r: the same red at half strength, with no blue in it.
    const double aa = a.alphaF(), ba = b.alphaF();
    const double alpha = lerp(aa, ba, t);
    // The channels are divided by alpha, so a fully clear result needs an answer of its own.
    if (alpha <= 0)
        return QColor(0, 0, 0, 0);
    const auto channel = [&](double ac, double bc) {
        return static_cast<float>(lerp(ac * aa, bc * ba, t) / alpha);
    };
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()),
        channel(a.blueF(), b.blueF()), static_cast<float>(alpha));
}

QString buttonSymbolOf(bool deleted)
{
    return deleted ? QStringLiteral("arrow.uturn.backward.circle.fill")
                   : QStringLiteral("trash.fill");
}

} // namespace

CutModeSegmentRow::CutModeSegmentRow(
    VideoTrimmerViewModel& model, const Uuid& segmentId, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_id(segmentId)
    , m_button(new QToolButton(this))
    , m_buttonDim(new QGraphicsOpacityEffect(m_button))
    , m_transition(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("cutSegmentRow"));
    setMinimumHeight(48);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addStretch(1);
    m_button->setObjectName(QStringLiteral("segmentDeleteButton"));
    m_button->setAutoRaise(true);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setFont(timelineStyle::font(11));
    layout->addWidget(m_button);
    // The effect stays off while the row is opaque; applyLook switches it on only for an opacity
    // below 1.
    m_buttonDim->setEnabled(false);
    m_button->setGraphicsEffect(m_buttonDim);
    connect(m_button, &QToolButton::clicked, this,
        [this] { act(&VideoTrimmerViewModel::toggleSegmentDeletion); });
    m_transition->setDuration(kAnimationMilliseconds);
    m_transition->setEasingCurve(QEasingCurve::InOutCubic);
    // The animated value is the progress itself, already eased by the curve, and each step derives
    // the whole look from it.
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        applyLook();
    });
    const auto again = [this] { refresh(); };
    connect(&m_model, &VideoTrimmerViewModel::segmentsChanged, this, again);
    connect(&m_model, &VideoTrimmerViewModel::selectedSegmentIdChanged, this, again);
    // With both states equal to the present one, the first refresh sets up the button without
    // starting an animation.
    m_to = m_from = State { isSelected(), isDeleted() };
    m_fromLook = lookOf(m_to);
    refresh();
}

// Runs a model method on this row's segment while g_acting names the model. Signals sent directly
// during the call reach the rows' refresh with that mark set, which is what makes their changes
// animate; a change reported after the call has returned appears at once.
void CutModeSegmentRow::act(void (VideoTrimmerViewModel::*action)(const VideoSegment&))
{
    const VideoSegment* s = segment();
    if (!s)
        return;
    // The pointer leads into the model's own list, which the action may alter, so the action gets
    // a copy.
    const VideoSegment copy = *s;
    struct Acting {
        const VideoTrimmerViewModel* before;
        explicit Acting(const VideoTrimmerViewModel& model)
            : before(g_acting)
        {
            g_acting = &model;
        }
        // Putting back the earlier value instead of null keeps an outer action marked when a
        // nested one ends, and a destructor does so on an exception too.
        ~Acting() { g_acting = before; }
    } acting(m_model);
    (m_model.*action)(copy);
}

// Deleted is tested before selected, so a marked segment has the same colours selected or not. The
// values stand in this order: stripe and symbol colour, card fill, border, border width, row
// opacity, strength of the strike line, button colour.
CutModeSegmentRow::Look CutModeSegmentRow::lookOf(State state)
{
    if (state.deleted)
        return { red(), withOpacity(red(), 0.1), withOpacity(red(), 0.3), 1, kDeletedOpacity, 1,
            orange() };
    if (state.selected)
        return { green(), withOpacity(green(), 0.1), withOpacity(green(), 0.5), 2, 1, 0, red() };
    return { blue(), withOpacity(blue(), 0.05), withOpacity(blue(), 0), 1, 1, 0, red() };
}

QString CutModeSegmentRow::symbolOf(State state)
{
    if (state.deleted)
        return QStringLiteral("xmark.circle.fill");
    return state.selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("film");
}

QString CutModeSegmentRow::statusOf(State state)
{
    if (state.deleted)
        return QStringLiteral("(Will be deleted)");
    return state.selected ? QStringLiteral("(Selected)") : QString();
}

// Blends the look captured when the change began with the look of m_to: a border going from 1 to 2
// is 1.25 wide at progress 0.25. Once progress reaches 1, m_fromLook is not read and may be out of
// date.
CutModeSegmentRow::Look CutModeSegmentRow::currentLook() const
{
    const Look to = lookOf(m_to);
    const double t = m_progress;
    if (t >= 1)
        return to;
    const Look& from = m_fromLook;
    return { mix(from.state, to.state, t), mix(from.fill, to.fill, t),
        mix(from.border, to.border, t), lerp(from.borderWidth, to.borderWidth, t),
        lerp(from.opacity, to.opacity, t), lerp(from.strike, to.strike, t),
        mix(from.buttonInk, to.buttonInk, t) };
}

double CutModeSegmentRow::rowOpacity() const
{
    return currentLook().opacity;
}

// Null once the segment has left the model. The pointer is good only until the list changes, so
// callers look it up again instead of keeping it.
const VideoSegment* CutModeSegmentRow::segment() const
{
    for (const VideoSegment& s : m_model.segments())
        if (s.id() == m_id)
            return &s;
    return nullptr;
}

// Counts from 1 in the model's order, so the number shifts when a segment is added before this
// one. 0 means that the segment is gone, and title() then leaves the number out.
int CutModeSegmentRow::number() const
{
    const auto& all = m_model.segments();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].id() == m_id)
            return int(i) + 1;
    return 0;
}

bool CutModeSegmentRow::isSelected() const
{
    return m_model.selectedSegmentId() == m_id;
}

bool CutModeSegmentRow::isDeleted() const
{
    const VideoSegment* s = segment();
    return s && s->isMarkedForDeletion;
}

QString CutModeSegmentRow::title() const
{
    const int n = number();
    return n > 0 ? QStringLiteral("Segment %1").arg(n) : QStringLiteral("Segment");
}

QString CutModeSegmentRow::statusText() const
{
    return statusOf({ isSelected(), isDeleted() });
}

QString CutModeSegmentRow::timeRangeText() const
{
    const VideoSegment* s = segment();
    return s ? QString::fromStdString(s->formattedTimeRange()) : QString();
}

// 12.34 seconds read "12.3s"; a segment that is gone reads "0.0s".
QString CutModeSegmentRow::durationText() const
{
    const VideoSegment* s = segment();
    return QString::asprintf("%.1fs", s ? s->durationInSeconds() : 0.0);
}

QString CutModeSegmentRow::stateSymbol() const
{
    return symbolOf({ isSelected(), isDeleted() });
}

// m_to is the state last headed for, so a signal that leaves this row's state alone lets a running
// animation go on. The applyLook at the end still asks for a repaint, because the segment's number
// or time range may have changed.
void CutModeSegmentRow::refresh()
{
    const State now { isSelected(), isDeleted() };
    m_button->setText(now.deleted ? QStringLiteral("Restore") : QStringLiteral("Delete"));
    m_button->setAccessibleName(m_button->text());
    if (now != m_to) {
        // From what is on screen, also when an earlier change is still under way.
        const Look shown = currentLook();
        // Texts and symbols fade between two states only, so the one that shows more becomes the
        // new start: at progress 0.3 that is the old state, still at 0.7, and at 0.6 the newer
        // one. Colours and widths make no such choice, as m_fromLook holds the blend itself.
        const State before = m_progress < 0.5 ? m_from : m_to;
        m_transition->stop();
        // m_to may change only now, since shown and before were both worked out from its old
        // value.
        m_to = now;
        if (g_acting == &m_model) {
            m_from = before;
            m_fromLook = shown;
            m_progress = 0;
            m_transition->start();
        } else {
            // Both states are made equal and progress complete, so the next paint draws the new
            // state alone.
            m_from = now;
            m_progress = 1;
        }
    }
    applyLook();
}

void CutModeSegmentRow::applyLook()
{
    const Look look = currentLook();
    // The button lies over the row's own drawing: the row's opacity dims it as well.
    m_buttonDim->setOpacity(look.opacity);
    m_buttonDim->setEnabled(look.opacity < 1.0);
    QPalette p = m_button->palette();
    p.setColor(QPalette::ButtonText, look.buttonInk);
    m_button->setPalette(p);
    const QPixmap to = Symbol::pixmap(buttonSymbolOf(m_to.deleted), 12, look.buttonInk);
    // The icon's shape depends on deletion alone; a change of selection needs no fade.
    if (m_progress >= 1 || m_from.deleted == m_to.deleted) {
        m_button->setIcon(to);
    } else {
        // The size is in device pixels, and the ratio set next makes the drawing below work in the
        // same logical units as the source pixmap.
        QPixmap both(to.size());
        both.setDevicePixelRatio(to.devicePixelRatio());
        both.fill(Qt::transparent);
        QPainter painter(&both);
        painter.setOpacity(1 - m_progress);
        painter.drawPixmap(
            0, 0, Symbol::pixmap(buttonSymbolOf(m_from.deleted), 12, look.buttonInk));
        painter.setOpacity(m_progress);
        painter.drawPixmap(0, 0, to);
        // Painting has to end before the pixmap is handed on to the icon.
        painter.end();
        m_button->setIcon(both);
    }
    update();
}

void CutModeSegmentRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look look = currentLook();
    painter.setOpacity(look.opacity);
    // The background card, its border drawn inside its edge.
    const double inset = look.borderWidth / 2;
    const QRectF card = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(look.border, look.borderWidth));
    painter.setBrush(look.fill);
    painter.drawRoundedRect(card, 6, 6);
    // The stripe.
    const QRectF inner = QRectF(rect()).adjusted(8, 8, -8, -8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.state);
    painter.drawRoundedRect(QRectF(inner.left(), inner.top(), 4, inner.height()), 2, 2);

    // What differs between the two states cross-fades; the rest is drawn once.
    Fade to, from;
    // With no change under way, these shares draw m_to in full and m_from is not painted.
    to.fill(1);
    from.fill(0);
    if (m_progress < 1 && m_from != m_to) {
        const bool selection = m_from.selected != m_to.selected;
        // A deleted row keeps its symbol and status text whatever the selection, so its symbol
        // does not fade when only the selection changes. Its status does, because it stands after
        // a title whose weight, and with it the width, changes.
        const std::array<bool, kPieces> differs { symbolOf(m_from) != symbolOf(m_to), selection,
            selection || statusOf(m_from) != statusOf(m_to), selection, selection };
        for (std::size_t piece = 0; piece < kPieces; ++piece)
            if (differs[piece]) {
                to[piece] = m_progress;
                from[piece] = 1 - m_progress;
            }
        paintContent(painter, m_from, look, from);
    }
    paintContent(painter, m_to, look, to);

    // The strike line lies above the dimming.
    painter.setOpacity(1.0);
    // strike grows from 0 to 1 as a row becomes deleted, so the line fades in up to red at 0.3.
    if (look.strike > 0)
        painter.fillRect(
            QRectF(0, height() / 2.0 - 1, width(), 2), withOpacity(red(), 0.3 * look.strike));
}

// Paints the symbol, texts and badge of one state. During a change paintEvent calls it for the old
// state and then for the new one: what comes from look is the blend shared by both, what comes
// from state belongs to that one alone.
void CutModeSegmentRow::paintContent(
    QPainter& painter, State state, const Look& look, const Fade& share) const
{
    // Also sets the painter's opacity, so it has to be asked just before the drawing it guards: a
    // row opacity of 0.5 and a share of 0.4 draw at 0.2.
    const auto shown = [&](Piece piece) {
        const double part = share[static_cast<std::size_t>(piece)];
        if (part <= 0)
            return false;
        painter.setOpacity(look.opacity * part);
        return true;
    };
    const QColor stateColour = lookOf(state).state;
    const QRectF inner = QRectF(rect()).adjusted(8, 8, -8, -8);
    // The symbol stands at 8 + 12 = 20 and the texts at 42, also when the symbol is skipped. In a
    // row 48 high, mid is 24, which puts the title's baseline at 20 and the range's at 36.
    double x = inner.left() + 12;
    const double mid = inner.center().y();
    if (shown(Piece::symbol))
        painter.drawPixmap(QPointF(x, mid - 7), Symbol::pixmap(symbolOf(state), 14, look.state));
    x += 22;

    // "Segment N", its status after it, and the time range below.
    const QFont titleFont
        = timelineStyle::font(12, state.selected ? QFont::DemiBold : QFont::Medium);
    const QString name = title();
    if (shown(Piece::title)) {
        painter.setFont(titleFont);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QPointF(x, mid - 4), name);
    }
    const QString status = statusOf(state);
    if (!status.isEmpty() && shown(Piece::status)) {
        // Measured with the title's font by name, since the painter holds another one if the title
        // was skipped.
        const double after = x + QFontMetricsF(titleFont).horizontalAdvance(name) + 4;
        painter.setFont(timelineStyle::font(10));
        painter.setPen(stateColour);
        painter.drawText(QPointF(after, mid - 4), status);
    }
    const QFont rangeFont = timelineStyle::font(11);
    const QString range = timeRangeText();
    // The pieces before may have left their own share in the painter's opacity; the range has none
    // and takes the row's.
    painter.setOpacity(look.opacity);
    painter.setFont(rangeFont);
    painter.setPen(secondary(palette()));
    painter.drawText(QPointF(x, mid + 12), range);
    if (state.selected && shown(Piece::details)) {
        const double after = x + QFontMetricsF(rangeFont).horizontalAdvance(range) + 4;
        painter.setPen(green());
        painter.setFont(timelineStyle::font(11, QFont::DemiBold));
        painter.drawText(QPointF(after, mid + 12), QStringLiteral("• ") + durationText());
    }

    // The duration badge, left of the button.
    if (!shown(Piece::badge))
        return;
    // Taken from the button's place in the layout, so a wider button pushes the duration to the
    // left.
    const double right = m_button->geometry().left() - 8;
    if (state.selected) {
        painter.setFont(timelineStyle::font(13, QFont::Bold));
        const double textWidth = QFontMetricsF(painter.font()).horizontalAdvance(durationText());
        // A text 40 wide makes a badge of 70: the clock is 6 in from the left, the text starts at
        // 20, and 6 are kept free on the right.
        const QRectF badge(right - textWidth - 16 - 14, mid - 11, textWidth + 16 + 14, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(green(), 0.15));
        painter.drawRoundedRect(badge, 4, 4);
        painter.drawPixmap(QPointF(badge.left() + 6, mid - 5),
            Symbol::pixmap(QStringLiteral("clock.fill"), 10, green()));
        painter.setPen(green());
        painter.drawText(
            badge.adjusted(20, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, durationText());
    } else {
        painter.setFont(timelineStyle::font(11));
        painter.setPen(secondary(palette()));
        painter.drawText(QRectF(x, inner.top(), right - x, inner.height()),
            Qt::AlignVCenter | Qt::AlignRight, durationText());
    }
}

// Selects on release, and only with the pointer still over the row, so moving off before letting
// go cancels the click.
void CutModeSegmentRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    act(&VideoTrimmerViewModel::selectSegment);
}

} // namespace qv::ui
