/*
 * Builds the row once, then keeps the switch and the bound value in step. A flip writes the
 * binding, reads it back and only then emits userToggled; a change to one of the binding's keys in
 * the settings store ends in the same refresh().
 */
#include "ui/settings/SToggle.h"

#include "platform/desktop/SettingsStore.h"
#include "ui/settings/SInfoButton.h"
#include "ui/settings/SItem.h"
#include "ui/settings/SwitchButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace qv::ui {

SToggle::SToggle(
    const QString& title, Binding<bool> isOn, std::optional<QString> tips, QWidget* parent)
    : QWidget(parent)
    , m_isOn(std::move(isOn))
{
    setFixedHeight(SItem::kRowHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_title = new QLabel(title, this);
    layout->addWidget(m_title);
    layout->addStretch(1);
    if (tips) {
        m_info = new SInfoButton(*tips, this);
        layout->addWidget(m_info);
    }
    m_switch = new SwitchButton(this);
    m_switch->setAccessibleName(title);
    layout->addWidget(m_switch);
    refresh();

    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        m_isOn.set(on);
        refresh();
        emit userToggled(on);
    });
    for (const QString& key : m_isOn.keys)
        platform::SettingsStore::shared().observe(
            key, this, [this](const QVariant&) { refresh(); });
}

bool SToggle::isOn() const
{
    return m_switch->isChecked();
}

void SToggle::refresh()
{
    // Without the block, setChecked() would emit toggled, and the handler would write the value
    // again and report a flip the user never made.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(m_isOn.get());
    m_switch->update();
}

} // namespace qv::ui
