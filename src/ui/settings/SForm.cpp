/*
 * Nests two columns: add() appends to the inner one, so the stretch in the outer one stays last
 * however many groups follow.
 */
#include "ui/settings/SForm.h"

#include <QVBoxLayout>

namespace qv::ui {

SForm::SForm(int spacing, bool noSpacer, QWidget* parent)
    : QWidget(parent)
    , m_spacing(spacing)
    , m_noSpacer(noSpacer)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    outer->setSpacing(0);
    m_content = new QVBoxLayout;
    m_content->setSpacing(spacing);
    m_content->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_content);
    // Without the stretch, the inner column takes the spare height itself.
    if (!noSpacer)
        outer->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SForm::add(QWidget* child)
{
    m_content->addWidget(child);
}

} // namespace qv::ui
