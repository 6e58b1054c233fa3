/*
 * Builds the tab once, in its constructor: a form holding one group, with the application list on
 * top and the explanation under it. Loading, changing and storing the list is left to
 * BundleSelector, which gets the same services.
 */
#include "ui/settings/BlocklistView.h"

#include "ui/settings/BundleSelector.h"
#include "ui/settings/SForm.h"
#include "ui/settings/SGroupBox.h"
#include "ui/settings/SettingsText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qv::ui {

BlocklistView::BlocklistView(SettingsServices services, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("blocklistView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SForm(0, true, this);
    layout->addWidget(form);
    auto* group = new SGroupBox(QStringLiteral("Blocklist"), form);
    m_selector = new BundleSelector(services, group);
    group->add(m_selector);
    // The text carries its own line break between its two sentences; word wrap handles narrower
    // widths on top of that.
    auto* explanation = SettingsText::label(
        QLatin1String(kExplanation), SettingsText::Style::footnote, true, group);
    explanation->setObjectName(QStringLiteral("blocklistExplanation"));
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    group->add(explanation);
    form->add(group);
}

} // namespace qv::ui
