/*
 * Measures a window's live widget tree and turns what does not fit into lines of text. A check is
 * built on a window, given its exemptions through chained calls, and then asked for its problems,
 * which starts a recursive walk from the window down. At each parent the walk compares the visible
 * children with the parent, with their own least size, with the room their text needs and with one
 * another, before it goes down into them. The room helpers rebuild the style options of a label,
 * line edit or button, so that the current style gives the text's rectangle. Nothing is cached:
 * each call reads the geometry as it stands, so the layout must have settled first.
 */
#include "WindowLayoutCheck.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace qv::test {
namespace {

// mapTo needs `window` to be the widget itself or one of its ancestors. The shared coordinates let
// a reader compare places reported from different depths of the tree.
QRect inWindow(const QWidget& widget, const QWidget& window)
{
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

QString geometryText(const QRect& r)
{
    return QStringLiteral("[%1,%2 %3x%4]").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// What a label shows, as plain text.
QString labelText(const QLabel& label)
{
    const QString text = label.text();
    // Under AutoText the label decides by the text itself, so the same Qt test is asked here;
    // otherwise tags would be measured as if they were shown.
    const bool rich = label.textFormat() == Qt::RichText
        || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    // The document drops the tags, resolves entities and turns breaks into newlines, which
    // textSize then splits on.
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// An empty result, as for a widget of another kind, makes describeWidget fall back to the
// accessible name.
QString shownText(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return labelText(*label);
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    // An empty edit shows its placeholder, so that is the text a person would recognise it by.
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget))
        return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    return QString();
}

// The widest line and the height of the lines of `text` in `metrics`.
QSize textSize(const QFontMetrics& metrics, const QString& text)
{
    // Splitting an empty text still gives one item, so the line count below is at least one.
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // The first line takes the font's height and each further one a line spacing: three lines at
    // height 15 and spacing 17 need 15 + 2 * 17 = 49.
    const int height = metrics.height() + int(lines.size() - 1) * metrics.lineSpacing();
    return { width, height };
}

// The room a widget gives its text against what the text needs, or nothing to check.
struct TextRoom {
    // A width of 0 here means that the width is not checked.
    QSize needed;
    QSize available;
};

std::optional<TextRoom> labelRoom(const QLabel& label)
{
    // A label with a pixmap is not measured as text.
    if (label.text().isEmpty() || !label.pixmap().isNull())
        return std::nullopt;
    const QFontMetrics metrics(label.font());
    QRect room = label.contentsRect().adjusted(
        label.margin(), label.margin(), -label.margin(), -label.margin());
    // A wrapped label adapts to its width, so only its height can fall short. heightForWidth
    // speaks of the whole widget, margins included, and is therefore compared with the full height
    // and not with `room`.
    if (label.wordWrap())
        return TextRoom { { 0, label.heightForWidth(label.width()) }, { 0, label.height() } };
    // A negative indent asks QLabel to choose: with a frame it uses half the width of an "x",
    // otherwise none.
    int indent = label.indent();
    if (indent < 0 && label.frameWidth() > 0)
        indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2;
    // The indent is kept on the side the text is aligned to, so horizontally centred text loses no
    // width to it.
    if (indent > 0 && (label.alignment() & (Qt::AlignLeft | Qt::AlignRight)))
        room.setWidth(room.width() - indent);
    return TextRoom { textSize(metrics, labelText(label)), room.size() };
}

std::optional<TextRoom> lineEditRoom(const QLineEdit& edit)
{
    const QString text = edit.text().isEmpty() ? edit.placeholderText() : edit.text();
    // In the other echo modes the characters drawn are not those of text(), so measuring it would
    // say nothing about the screen.
    if (text.isEmpty() || edit.echoMode() != QLineEdit::Normal)
        return std::nullopt;
    // The option is filled by hand with the frame width and state, because the style works out the
    // contents rectangle from them; a frameless edit gets a line width of 0 and so more room.
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.contentsRect();
    option.lineWidth = edit.hasFrame()
        ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
        : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    QRect room = edit.style()
                     ->subElementRect(QStyle::SE_LineEditContents, &option, &edit)
                     .marginsRemoved(edit.textMargins());
    // The line edit keeps two pixels free on either side of its text.
    room.adjust(2, 0, -2, 0);
    const QFontMetrics metrics(edit.font());
    return TextRoom { { metrics.horizontalAdvance(text), metrics.height() }, room.size() };
}

std::optional<TextRoom> buttonRoom(const QAbstractButton& button)
{
    if (button.text().isEmpty())
        return std::nullopt;
    const QFontMetrics metrics(button.font());
    // TextShowMnemonic leaves the shortcut's ampersand out of the width: "&Open" is measured as
    // "Open".
    const QSize text = metrics.size(Qt::TextShowMnemonic, button.text());
    // An icon beside the text takes its width plus a gap of 4 px, so a 16 px icon adds 20.
    const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
    QStyle* style = button.style();
    if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
        // The features are copied because a style may reserve space for them, such as a menu arrow
        // or a default button's frame.
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (push->menu())
            option.features |= QStyleOptionButton::HasMenu;
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        return TextRoom { { text.width() + icon, text.height() }, room.size() };
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(&button)) {
        QStyleOptionToolButton option;
        option.initFrom(tool);
        Qt::ToolButtonStyle kind = tool->toolButtonStyle();
        // Following the style is resolved to the actual arrangement first, since the comparisons
        // below know only concrete ones.
        if (kind == Qt::ToolButtonFollowStyle)
            kind = Qt::ToolButtonStyle(style->styleHint(QStyle::SH_ToolButtonStyle, &option, tool));
        // Such a button draws no text. Without an icon it goes on and is measured by its text
        // alone.
        if (kind == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return std::nullopt;
        // The frame is taken off both sides: an 80x30 button with a frame of 2 leaves 76x26.
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, tool);
        const QSize room = tool->size() - QSize(2 * frame, 2 * frame);
        if (kind == Qt::ToolButtonTextBesideIcon)
            return TextRoom { { text.width() + icon, text.height() }, room };
        // Icon and text are stacked, so the heights add up: text of 15 under an icon of 16 needs
        // 15 + 16 + 4 = 35.
        if (kind == Qt::ToolButtonTextUnderIcon && !tool->icon().isNull())
            return TextRoom { { text.width(), text.height() + tool->iconSize().height() + 4 },
                room };
        return TextRoom { text, room };
    }
    // Both kinds fill the same option; `check` only picks which contents rectangle the style is
    // asked for, the one beside the indicator.
    const bool check = qobject_cast<const QCheckBox*>(&button) != nullptr;
    if (check || qobject_cast<const QRadioButton*>(&button)) {
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        option.icon = button.icon();
        option.iconSize = button.iconSize();
        const QRect room = style->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, &button);
        return TextRoom { { text.width() + icon, text.height() }, room.size() };
    }
    // A button that paints itself: its text must at least fit inside it.
    return TextRoom { text, button.size() };
}

// No value means that walk skips the text check for this widget.
std::optional<TextRoom> textRoom(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return labelRoom(*label);
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget))
        return lineEditRoom(*edit);
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return buttonRoom(*button);
    return std::nullopt;
}

// The least size a layout would give the widget: its minimum size hint, where it was given no
// explicit minimum or maximum of its own in that direction.
QSize leastSize(const QWidget& widget)
{
    const QSize hint = widget.minimumSizeHint();
    const QSizePolicy policy = widget.sizePolicy();
    // A widget without a hint reports -1, which becomes 0, and an Ignored policy disregards the
    // hint, so neither can make a widget count as too small.
    int width = policy.horizontalPolicy() == QSizePolicy::Ignored ? 0 : std::max(hint.width(), 0);
    int height = policy.verticalPolicy() == QSizePolicy::Ignored ? 0 : std::max(hint.height(), 0);
    // An explicit minimum replaces the hint even when it is smaller: hint 80 with minimum 50 gives
    // 50.
    if (widget.minimumWidth() > 0)
        width = widget.minimumWidth();
    if (widget.minimumHeight() > 0)
        height = widget.minimumHeight();
    // The maximum has the last word: a hint of 120 under a maximum of 100 gives 100, so a widget
    // held at its maximum is not reported.
    return { std::min(width, widget.maximumWidth()), std::min(height, widget.maximumHeight()) };
}

// Only the viewport itself qualifies. Other children of a scroll area give null here, and their
// contents are checked as in an ordinary parent.
const QAbstractScrollArea* scrollAreaOfViewport(const QWidget& widget)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
    return area && area->viewport() == &widget ? area : nullptr;
}

} // namespace

QString describeWidget(const QWidget& widget, const QWidget& window)
{
    QString out = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty())
        out += QLatin1Char('#') + widget.objectName();
    QString text = shownText(widget);
    if (text.isEmpty())
        text = widget.accessibleName();
    // Newlines become spaces so that each problem stays on one line of the report.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A text of 41 characters or more is cut to 39 and an ellipsis, 40 in all.
    if (text.size() > 40)
        text = text.left(39) + QChar(0x2026);
    if (!text.isEmpty())
        out += QStringLiteral(" '") + text + QLatin1Char('\'');
    if (widget.objectName().isEmpty()) {
        // The climb ends at the first named ancestor. The window's own name is still tried before
        // the loop stops there.
        for (const QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
            if (!up->objectName().isEmpty()) {
                out += QStringLiteral(" in #") + up->objectName();
                break;
            }
            if (up == &window)
                break;
        }
    }
    return out + QLatin1Char(' ') + geometryText(inWindow(widget, window));
}

// Only a reference is kept, so the window must outlive the check.
WindowLayoutCheck::WindowLayoutCheck(const QWidget& window)
    : m_window(window)
{
}

WindowLayoutCheck& WindowLayoutCheck::allowOverlap(const QString& first, const QString& second)
{
    m_allowed.emplace_back(first, second);
    return *this;
}

// This lifts only the test against an ordinary parent's edge. Size, text and overlap are still
// checked, and content of a scroll area's viewport is judged by the scroll range instead.
WindowLayoutCheck& WindowLayoutCheck::allowOutside(const QString& name)
{
    m_outside << name;
    return *this;
}

// Names are compared wherever the pair meets in the tree, so one entry covers every pair of
// siblings with those names.
bool WindowLayoutCheck::overlapAllowed(const QWidget& a, const QWidget& b) const
{
    return std::any_of(m_allowed.begin(), m_allowed.end(), [&](const auto& pair) {
        return (a.objectName() == pair.first && b.objectName() == pair.second)
            || (a.objectName() == pair.second && b.objectName() == pair.first);
    });
}

// The window itself is never measured as a child; it serves only as the first parent.
QStringList WindowLayoutCheck::problems() const
{
    QStringList out;
    walk(m_window, out);
    return out;
}

std::string WindowLayoutCheck::report() const
{
    return problems().join(QLatin1Char('\n')).toStdString();
}

void WindowLayoutCheck::walk(const QWidget& parent, QStringList& out) const
{
    std::vector<const QWidget*> shown;
    for (const QObject* object : parent.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        // isVisibleTo asks whether the child would show if the window did, so a window not yet
        // shown can be checked too. A hidden child is dropped with its whole subtree, as the
        // recursion follows only `shown`.
        if (child && !child->isWindow() && child->isVisibleTo(&m_window))
            shown.push_back(child);
    }
    const QAbstractScrollArea* area = scrollAreaOfViewport(parent);
    for (const QWidget* child : shown) {
        const QString name = describeWidget(*child, m_window);
        const QRect place = child->geometry();
        if (area) {
            // A scroll area's content may be larger than its viewport by as much as the area
            // scrolls, in a direction in which it shows its bar: scrolling that shows no bar
            // hides what lies past the edge, and nothing tells a user it is there.
            const QScrollBar* across = area->horizontalScrollBar();
            const QScrollBar* down = area->verticalScrollBar();
            const QString areaName = describeWidget(*area, m_window);
            // Content 500 wide in a viewport of 400 is 100 wider: a bar running from 0 to 100
            // reaches all of it, while one from 0 to 60 leaves 40 px out of reach and is reported
            // as clipped.
            const int wider = place.width() - parent.width();
            const int taller = place.height() - parent.height();
            if (wider > across->maximum() - across->minimum())
                out << QStringLiteral("clipped: %1 is wider than %2 scrolls to")
                           .arg(name, areaName);
            else if (wider > 0 && !across->isVisibleTo(&m_window))
                out << QStringLiteral("hidden: %1 is wider than %2, which shows no scroll bar")
                           .arg(name, areaName);
            // Height is tested apart from width, so one child can be reported in both directions.
            if (taller > down->maximum() - down->minimum())
                out << QStringLiteral("clipped: %1 is taller than %2 scrolls to")
                           .arg(name, areaName);
            else if (taller > 0 && !down->isVisibleTo(&m_window))
                out << QStringLiteral("hidden: %1 is taller than %2, which shows no scroll bar")
                           .arg(name, areaName);
        } else if (!parent.rect().contains(place) && !m_outside.contains(child->objectName())) {
            out << QStringLiteral("outside: %1 reaches outside %2")
                       .arg(name, describeWidget(parent, m_window));
        }

        const QSize least = leastSize(*child);
        if (child->width() < least.width() || child->height() < least.height())
            out << QStringLiteral("too small: %1 is below its minimum %2x%3")
                       .arg(name)
                       .arg(least.width())
                       .arg(least.height());

        if (const auto room = textRoom(*child)) {
            if (room->needed.width() > room->available.width())
                out << QStringLiteral("cut text: %1 needs %2 px of width for its text, has %3")
                           .arg(name)
                           .arg(room->needed.width())
                           .arg(room->available.width());
            if (room->needed.height() > room->available.height())
                out << QStringLiteral("cut text: %1 needs %2 px of height for its text, has %3")
                           .arg(name)
                           .arg(room->needed.height())
                           .arg(room->available.height());
        }
    }

    // Children are clipped to their parent: only what shows of each sibling can overlap.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Starting past `i` meets each pair once and never compares a widget with itself.
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            // Siblings that only touch share an empty rectangle and pass. One spanning x 0 to 59
            // and another starting at 50 share 10 px of width.
            const QRect shared = shown[i]->geometry() & shown[j]->geometry() & parent.rect();
            if (shared.isEmpty() || overlapAllowed(*shown[i], *shown[j]))
                continue;
            out << QStringLiteral("overlap: %1 and %2 share %3x%4 px")
                       .arg(
                           describeWidget(*shown[i], m_window), describeWidget(*shown[j], m_window))
                       .arg(shared.width())
                       .arg(shared.height());
        }
    }

    // Going down last puts the faults among these siblings before those inside them.
    for (const QWidget* child : shown)
        walk(*child, out);
}

} // namespace qv::test
