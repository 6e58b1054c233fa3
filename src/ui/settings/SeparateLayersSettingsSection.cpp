/*
 * Lays out a single SToggle, without margins, over the boolean setting "enableSeparateLayers";
 * showing, writing and following the setting is the toggle's work, so this widget keeps no state
 * but the pointer to it.
 */
#include "ui/settings/SeparateLayersSettingsSection.h"

#include "ui/settings/SToggle.h"
#include "ui/settings/StoredSetting.h"

#include <QVBoxLayout>

namespace qv::ui {

SeparateLayersSettingsSection::SeparateLayersSettingsSection(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("separateLayersSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toggle = new SToggle(QStringLiteral("Enable Separate Layer Recording"),
        StoredSetting::boolean(QStringLiteral("enableSeparateLayers"), false),
        QStringLiteral("Record screen and camera as separate files"), this);
    m_toggle->setObjectName(QStringLiteral("separateLayersToggle"));
    layout->addWidget(m_toggle);
}

} // namespace qv::ui
