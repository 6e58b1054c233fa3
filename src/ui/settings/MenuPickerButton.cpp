/*
 * Paints the chosen label with a chevron and opens a checkable menu on a click. The owner supplies
 * the entries with setChoices, then selects one with setCurrentIndex. A pick in the menu only
 * calls onPick; the button keeps its old entry until the owner sets the new index.
 */
#include "ui/settings/MenuPickerButton.h"

#include "ui/style/Symbol.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>

namespace qv::ui {
namespace {

// Measured in pixels and shared by sizeHint and paintEvent, which must agree or the label would be
// cut at its preferred size.
constexpr int kChevron = 9;
constexpr int kGap = 4;

} // namespace

MenuPickerButton::MenuPickerButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &MenuPickerButton::openMenu);
}

void MenuPickerButton::setChoices(std::vector<PickerChoice> choices)
{
    m_choices = std::move(choices);
    // An old index could point past the end of the new list, so the choice is dropped and the
    // owner has to set it again.
    m_current = -1;
    updateGeometry();
    update();
}

void MenuPickerButton::setCurrentIndex(int index)
{
    // Keeps m_current either -1 or a valid index, which currentText relies on when it indexes
    // without a bounds check. With three choices, 2 is kept and 3 becomes -1.
    m_current = index >= 0 && index < static_cast<int>(m_choices.size()) ? index : -1;
    setText(currentText());
    updateGeometry();
    update();
}

QString MenuPickerButton::currentText() const
{
    return m_current >= 0 ? m_choices[static_cast<size_t>(m_current)].label : QString();
}

QSize MenuPickerButton::sizeHint() const
{
    const int text = fontMetrics().horizontalAdvance(currentText());
    // A label 40 pixels wide gives 40 + 4 + 9 + 2 = 55; with no label the gap is dropped and the
    // width is 11.
    return { text + (text > 0 ? kGap : 0) + kChevron + 2, 16 };
}

void MenuPickerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QColor color = palette().color(QPalette::WindowText);
    painter.setPen(color);
    const QString text = currentText();
    // At a width of 55 the chevron starts at 45 and the label has 41 pixels, one more than its 40.
    // In a very narrow button the label's room would fall below zero, hence the max below.
    const int chevronX = width() - kChevron - 1;
    painter.drawText(QRect(0, 0, chevronX - kGap, height()), Qt::AlignVCenter | Qt::AlignLeft,
        fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, chevronX - kGap)));
    painter.drawPixmap(chevronX, (height() - kChevron) / 2,
        Symbol::pixmap(QStringLiteral("chevron.down"), kChevron, color));
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.5f);
        painter.setPen(ring);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void MenuPickerButton::openMenu()
{
    if (m_choices.empty())
        return;
    auto* menu = new QMenu(this);
    // The menu deletes itself on closing, and m_menu, being a QPointer, then turns null without
    // further code.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("pickerMenu"));
    auto* group = new QActionGroup(menu);
    QAction* current = nullptr;
    for (size_t i = 0; i < m_choices.size(); ++i) {
        QAction* action = menu->addAction(m_choices[i].label);
        action->setCheckable(true);
        action->setActionGroup(group);
        if (static_cast<int>(i) == m_current) {
            action->setChecked(true);
            current = action;
        }
        // The index is captured by value because the loop is over long before the user picks.
        // onPick is tested since an owner may leave it unset.
        connect(action, &QAction::triggered, this, [this, i] {
            if (onPick)
                onPick(static_cast<int>(i));
        });
    }
    m_menu = menu;
    // The chosen entry opens under the pointer, as a pop-up menu does.
    menu->popup(mapToGlobal(QPoint(0, 0)), current);
    // Makes the chosen entry the active one, so the arrow keys start from it.
    if (current)
        menu->setActiveAction(current);
}

} // namespace qv::ui
