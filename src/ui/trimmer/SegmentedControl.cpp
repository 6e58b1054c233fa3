#include "ui/trimmer/SegmentedControl.h"

#include "ui/style/Symbol.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace qv::ui {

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
        auto* segment = new QToolButton(this);
        segment->setCheckable(true);
        segment->setText(texts[i]);
        segment->setAccessibleName(texts[i]);
        segment->setAutoRaise(false);
        segment->setFocusPolicy(Qt::TabFocus);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (i < symbols.size() && !symbols[i].isEmpty()) {
            segment->setIcon(Symbol::pixmap(symbols[i], 12, palette().color(QPalette::Text)));
            segment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        m_group->addButton(segment, i);
        layout->addWidget(segment);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::currentIndexChanged);
}

int SegmentedControl::currentIndex() const
{
    return m_group->checkedId();
}

void SegmentedControl::setCurrentIndex(int index)
{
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
