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

CutModeSegmentRow::CutModeSegmentRow(
    VideoTrimmerViewModel& model, const Uuid& segmentId, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_id(segmentId)
    , m_button(new QToolButton(this))
    , m_buttonDim(new QGraphicsOpacityEffect(m_button))
    , m_fade(new QVariantAnimation(this))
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
    m_buttonDim->setEnabled(false);
    m_button->setGraphicsEffect(m_buttonDim);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (const VideoSegment* s = segment()) {
            m_fadeNextChange = true;
            m_model.toggleSegmentDeletion(VideoSegment(*s));
            m_fadeNextChange = false;
        }
    });
    m_fade->setDuration(kFadeMilliseconds);
    m_fade->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setRowOpacity(value.toDouble()); });
    const auto again = [this] { refresh(); };
    connect(&m_model, &VideoTrimmerViewModel::segmentsChanged, this, again);
    connect(&m_model, &VideoTrimmerViewModel::selectedSegmentIdChanged, this, again);
    m_shownDeleted = isDeleted();
    setRowOpacity(m_shownDeleted ? kDeletedOpacity : 1.0);
    refresh();
}

void CutModeSegmentRow::setRowOpacity(double opacity)
{
    m_opacity = opacity;
    // The button lies over the row's own drawing: the row's opacity dims it as well.
    m_buttonDim->setOpacity(opacity);
    m_buttonDim->setEnabled(opacity < 1.0);
    update();
}

const VideoSegment* CutModeSegmentRow::segment() const
{
    for (const VideoSegment& s : m_model.segments())
        if (s.id() == m_id)
            return &s;
    return nullptr;
}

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

QColor CutModeSegmentRow::stateColor() const
{
    return isDeleted() ? red() : isSelected() ? green() : blue();
}

QString CutModeSegmentRow::title() const
{
    const int n = number();
    return n > 0 ? QStringLiteral("Segment %1").arg(n) : QStringLiteral("Segment");
}

QString CutModeSegmentRow::statusText() const
{
    if (isDeleted())
        return QStringLiteral("(Will be deleted)");
    return isSelected() ? QStringLiteral("(Selected)") : QString();
}

QString CutModeSegmentRow::timeRangeText() const
{
    const VideoSegment* s = segment();
    return s ? QString::fromStdString(s->formattedTimeRange()) : QString();
}

QString CutModeSegmentRow::durationText() const
{
    const VideoSegment* s = segment();
    return QString::asprintf("%.1fs", s ? s->durationInSeconds() : 0.0);
}

QString CutModeSegmentRow::stateSymbol() const
{
    if (isDeleted())
        return QStringLiteral("xmark.circle.fill");
    return isSelected() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("film");
}

void CutModeSegmentRow::refresh()
{
    const bool deleted = isDeleted();
    const QColor ink = deleted ? orange() : red();
    m_button->setText(deleted ? QStringLiteral("Restore") : QStringLiteral("Delete"));
    m_button->setAccessibleName(m_button->text());
    m_button->setIcon(Symbol::pixmap(
        deleted ? QStringLiteral("arrow.uturn.backward.circle.fill") : QStringLiteral("trash.fill"),
        12, ink));
    QPalette p = m_button->palette();
    p.setColor(QPalette::ButtonText, ink);
    m_button->setPalette(p);
    if (deleted != m_shownDeleted) {
        m_shownDeleted = deleted;
        const double target = deleted ? kDeletedOpacity : 1.0;
        m_fade->stop();
        if (m_fadeNextChange) {
            m_fade->setStartValue(m_opacity);
            m_fade->setEndValue(target);
            m_fade->start();
        } else {
            setRowOpacity(target);
        }
    }
    update();
}

void CutModeSegmentRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isSelected(), deleted = isDeleted();
    const QColor state = stateColor();
    const QRectF whole = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setOpacity(m_opacity);
    // The background card.
    const QColor fill = deleted ? withOpacity(red(), 0.1)
        : selected              ? withOpacity(green(), 0.1)
                                : withOpacity(blue(), 0.05);
    painter.setPen(deleted ? QPen(withOpacity(red(), 0.3), 1)
            : selected     ? QPen(withOpacity(green(), 0.5), 2)
                           : QPen(Qt::transparent, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(whole, 6, 6);

    // Stripe, state symbol and the two lines of text.
    const QRectF inner = QRectF(rect()).adjusted(8, 8, -8, -8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(state);
    painter.drawRoundedRect(QRectF(inner.left(), inner.top(), 4, inner.height()), 2, 2);
    const QPixmap symbol = Symbol::pixmap(stateSymbol(), 14, state);
    double x = inner.left() + 12;
    painter.drawPixmap(QPointF(x, inner.center().y() - 7), symbol);
    x += 22;
    const double mid = inner.center().y();
    painter.setFont(timelineStyle::font(12, selected ? QFont::DemiBold : QFont::Medium));
    painter.setPen(palette().color(QPalette::WindowText));
    const QString name = title();
    painter.drawText(QPointF(x, mid - 4), name);
    if (!statusText().isEmpty()) {
        const double after = x + QFontMetricsF(painter.font()).horizontalAdvance(name) + 4;
        painter.setFont(timelineStyle::font(10));
        painter.setPen(state);
        painter.drawText(QPointF(after, mid - 4), statusText());
    }
    painter.setFont(timelineStyle::font(11));
    painter.setPen(secondary(palette()));
    QString second = timeRangeText();
    painter.drawText(QPointF(x, mid + 12), second);
    if (selected) {
        const double after = x + QFontMetricsF(painter.font()).horizontalAdvance(second) + 4;
        painter.setPen(green());
        painter.setFont(timelineStyle::font(11, QFont::DemiBold));
        painter.drawText(QPointF(after, mid + 12), QStringLiteral("• ") + durationText());
    }

    // The duration badge, left of the button.
    const double right = m_button->geometry().left() - 8;
    if (selected) {
        painter.setFont(timelineStyle::font(13, QFont::Bold));
        const double textWidth = QFontMetricsF(painter.font()).horizontalAdvance(durationText());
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
    // The strike line lies above the dimming and comes and goes with the fade.
    painter.setOpacity(1.0);
    const double struck = (1.0 - m_opacity) / (1.0 - kDeletedOpacity);
    if (struck > 0)
        painter.fillRect(
            QRectF(0, height() / 2.0 - 1, width(), 2), withOpacity(red(), 0.3 * struck));
}

void CutModeSegmentRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (const VideoSegment* s = segment())
        m_model.selectSegment(VideoSegment(*s));
}

} // namespace qv::ui
