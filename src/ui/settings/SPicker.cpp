/*
 * Shows a bound value as a menu choice and writes back the tag of a picked one. The binding holds
 * the truth: onPick sets it, then refresh() reads it back and looks for the matching tag. A store
 * change to one of the bound keys leads to the same refresh().
 */
#include "ui/settings/SPicker.h"

#include "platform/desktop/SettingsStore.h"
#include "ui/settings/MenuPickerButton.h"
#include "ui/settings/SInfoButton.h"
#include "ui/settings/SItem.h"

#include <QHBoxLayout>
#include <QLabel>

namespace qv::ui {

SPicker::SPicker(const QString& title, Binding<QVariant> selection,
    std::vector<PickerChoice> choices, std::optional<QString> tips, QWidget* parent)
    : QWidget(parent)
    , m_selection(std::move(selection))
{
    setFixedHeight(SItem::kRowHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title, this));
    layout->addStretch(1);
    if (tips) {
        m_info = new SInfoButton(*tips, this);
        layout->addWidget(m_info);
    }
    m_menu = new MenuPickerButton(this);
    m_menu->setAccessibleName(title);
    // The choices must be in place before the first refresh() below, which searches them.
    m_menu->setChoices(std::move(choices));
    layout->addWidget(m_menu);
    m_menu->onPick = [this](int index) {
        m_selection.set(m_menu->choices()[static_cast<size_t>(index)].tag);
        // Redraws even for a binding that lists no keys and so has no observer.
        refresh();
    };
    refresh();
    for (const QString& key : m_selection.keys)
        platform::SettingsStore::shared().observe(
            key, this, [this](const QVariant&) { refresh(); });
}

QString SPicker::currentText() const
{
    return m_menu->currentText();
}

QStringList SPicker::choiceLabels() const
{
    QStringList labels;
    for (const auto& choice : m_menu->choices())
        labels << choice.label;
    return labels;
}

// Compares the whole label exactly; if two choices share it, the first is picked.
bool SPicker::pick(const QString& label)
{
    const auto& choices = m_menu->choices();
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].label == label) {
            m_menu->onPick(static_cast<int>(i));
            return true;
        }
    return false;
}

void SPicker::refresh()
{
    const QVariant value = m_selection.get();
    const auto& choices = m_menu->choices();
    // -1 means no tag matched. The loop stops at the first match, so the earlier of two equal tags
    // is shown.
    int index = -1;
    for (size_t i = 0; i < choices.size() && index < 0; ++i)
        if (choices[i].tag == value)
            index = static_cast<int>(i);
    m_menu->setCurrentIndex(index);
}

} // namespace qv::ui
