/*
 * Builds a one-of-many picker from tool buttons that paint themselves over a shared track. The
 * parent draws the track first, then each segment adds its own fill or divider, focus ring, symbol
 * and text on top. A button group holds the choice, with each button's id equal to its position,
 * and the index methods go through those ids. A segment also asks the group about its right-hand
 * neighbour, so its look depends on more than its own state.
 */
#include "ui/trimmer/SegmentedControl.h"

#include "ui/style/Symbol.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace qv::ui {
namespace {

constexpr double kRadius = 5;
constexpr int kSymbolSide = 12;

// One segment: the tool button keeps its size, focus and input; it paints itself over the
// picker's track.
class Segment : public QToolButton {
public:
    Segment(const QString& text, const QString& symbol, QWidget* parent)
        : QToolButton(parent)
        , m_symbol(symbol)
    {
        setCheckable(true);
        setText(text);
        setAccessibleName(text);
        setAutoRaise(false);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (!symbol.isEmpty()) {
            // For the size the style gives the segment; the symbol itself is painted below, in
            // the colour of the segment's state.
            setIcon(Symbol::pixmap(symbol, kSymbolSide, Qt::black));
            setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& p = palette();
        // Never the Inactive group, so the fill and ink stay the same when the window loses focus.
        const QPalette::ColorGroup state = isEnabled() ? QPalette::Active : QPalette::Disabled;
        // The inset leaves the outline of the track visible around the fill.
        const QRectF area = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QColor ink = p.color(state, QPalette::ButtonText);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.color(state, QPalette::Highlight));
            painter.drawRoundedRect(area, kRadius - 1, kRadius - 1);
            ink = p.color(state, QPalette::HighlightedText);
        } else {
            if (isDown()) {
                QColor pressed = p.color(QPalette::Mid);
                pressed.setAlphaF(0.5f);
                painter.setPen(Qt::NoPen);
                painter.setBrush(pressed);
                painter.drawRoundedRect(area, kRadius - 1, kRadius - 1);
            }
            // A divider before the next segment, unless that one is the selected one.
            const QButtonGroup* buttons = group();
            // The last segment has no button at the next id, so it gets a null pointer and draws
            // no divider.
            const QAbstractButton* next
                = buttons ? buttons->button(buttons->id(this) + 1) : nullptr;
            if (next && !next->isChecked()) {
                painter.setPen(QPen(p.color(QPalette::Mid), 1));
                painter.drawLine(QPointF(width() - 0.5, height() * 0.25),
                    QPointF(width() - 0.5, height() * 0.75));
            }
        }
        if (hasFocus()) {
            // On a selected segment the ring takes the text colour, as a highlight ring would
            // vanish in the highlight fill.
            painter.setPen(QPen(isChecked() ? ink : p.color(QPalette::Highlight), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), kRadius - 2, kRadius - 2);
        }

        // The symbol and the text, centred together.
        const QFontMetrics metrics(font());
        const int gap = m_symbol.isEmpty() ? 0 : 4;
        const int symbolWidth = m_symbol.isEmpty() ? 0 : kSymbolSide;
        // Width left for the text after a margin of 6: a segment 60 wide with a symbol leaves 60 -
        // 6 - 12 - 4 = 38. Longer text is elided, and a very narrow segment gives 0, not a
        // negative width.
        const int room = std::max(0, width() - 6 - symbolWidth - gap);
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
        const int textWidth = metrics.horizontalAdvance(shown);
        // With a width of 100, a symbol and text 40 wide, the two take 56 together, so the symbol
        // starts at 22 and the text at 38.
        double x = (width() - (symbolWidth + gap + textWidth)) / 2.0;
        if (!m_symbol.isEmpty()) {
            painter.drawPixmap(QPointF(x, (height() - kSymbolSide) / 2.0),
                Symbol::pixmap(m_symbol, kSymbolSide, ink));
            x += symbolWidth + gap;
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(
            QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString m_symbol;
};

} // namespace

SegmentedControl::SegmentedControl(
    const QStringList& texts, const QStringList& symbols, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group->setExclusive(true);
    for (int i = 0; i < texts.size(); ++i) {
        // The symbols may be fewer than the texts; the remaining segments get none.
        auto* segment = new Segment(texts[i], i < symbols.size() ? symbols[i] : QString(), this);
        m_group->addButton(segment, i);
        layout->addWidget(segment);
    }
    // idClicked comes from clicks, not from setChecked(), so setCurrentIndex() changes the
    // selection without emitting currentIndexChanged. A click on the selected segment emits it
    // again with the same index.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::currentIndexChanged);
    // The dividers beside the selected segment come and go with it.
    connect(m_group, &QButtonGroup::idToggled, this, [this] { update(); });
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(QPen(palette().color(group, QPalette::Mid), 1));
    painter.setBrush(palette().color(group, QPalette::Button));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

int SegmentedControl::currentIndex() const
{
    // Gives -1 until a segment is first selected, since the constructor checks none.
    return m_group->checkedId();
}

void SegmentedControl::setCurrentIndex(int index)
{
    // An index without a segment is ignored and the selection stays.
    if (auto* button = m_group->button(index))
        button->setChecked(true);
}

int SegmentedControl::count() const
{
    return int(m_group->buttons().size());
}

QString SegmentedControl::textAt(int index) const
{
    auto* button = m_group->button(index);
    return button ? button->text() : QString();
}

} // namespace qv::ui
