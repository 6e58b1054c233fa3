/*
 * Puts a stretch after the caption, or first when there is none, so widgets given to add() gather
 * at the trailing edge in the order added.
 */
#include "ui/settings/SItem.h"

#include <QHBoxLayout>
#include <QLabel>

namespace qv::ui {

SItem::SItem(std::optional<QString> label, int spacing, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(kRowHeight);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    if (label) {
        m_label = new QLabel(*label, this);
        m_layout->addWidget(m_label);
    }
    m_layout->addStretch(1);
}

void SItem::add(QWidget* content)
{
    m_layout->addWidget(content, 0, Qt::AlignVCenter);
}

} // namespace qv::ui
