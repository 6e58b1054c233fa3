/*
 * Puts a switch above an indented block of three sliders, each control bound straight to its own
 * stored key, so the section keeps no copy of a value. The block follows "enableClickToZoom": the
 * constructor calls refresh once, and a store observer calls it again on later changes. The switch
 * therefore never touches the sliders itself; it works through the store.
 */
#include "ui/settings/ClickToZoomSettingsSection.h"

#include "platform/desktop/SettingsStore.h"
#include "ui/settings/SToggle.h"
#include "ui/settings/SettingsText.h"
#include "ui/settings/SliderRow.h"
#include "ui/settings/StoredSetting.h"

#include <QVBoxLayout>

namespace qv::ui {

ClickToZoomSettingsSection::ClickToZoomSettingsSection(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("clickToZoomSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_toggle = new SToggle(QStringLiteral("Enable Click-to-Zoom"),
        StoredSetting::boolean(QStringLiteral("enableClickToZoom"), false),
        QStringLiteral("Zoom in when you click during recording"), this);
    m_toggle->setObjectName(QStringLiteral("clickToZoomToggle"));
    layout->addWidget(m_toggle);

    m_sliders = new QWidget(this);
    auto* sliders = new QVBoxLayout(m_sliders);
    sliders->setContentsMargins(20, 0, 0, 0);
    sliders->setSpacing(8);
    // The returned formatter keeps the pointer, not a copy of the characters, so the suffix must
    // outlive the rows. The string literals passed below do.
    auto suffixed = [](const char* suffix) {
        return [suffix](double value) {
            return SettingsText::oneDecimal(value) + QLatin1String(suffix);
        };
    };
    m_zoomLevel = new SliderRow(QStringLiteral("Zoom Level:"),
        StoredSetting::number(QStringLiteral("zoomLevel"), 2.0), 1.5, 3.0, 0.1, suffixed("x"),
        m_sliders);
    m_zoomLevel->setObjectName(QStringLiteral("zoomLevelRow"));
    m_duration = new SliderRow(QStringLiteral("Duration:"),
        StoredSetting::number(QStringLiteral("zoomDuration"), 0.5), 0.3, 1.0, 0.1, suffixed("s"),
        m_sliders);
    m_duration->setObjectName(QStringLiteral("zoomDurationRow"));
    m_threshold = new SliderRow(QStringLiteral("Click Threshold:"),
        StoredSetting::number(QStringLiteral("clickThreshold"), 0.5), 0.3, 2.0, 0.1, suffixed("s"),
        m_sliders);
    m_threshold->setObjectName(QStringLiteral("clickThresholdRow"));
    sliders->addWidget(m_zoomLevel);
    sliders->addWidget(m_duration);
    sliders->addWidget(m_threshold);
    layout->addWidget(m_sliders);
    // Sets the first visibility directly, without relying on the observer below to report a value
    // that is already stored.
    refresh();
    platform::SettingsStore::shared().observe(
        QStringLiteral("enableClickToZoom"), this, [this](const QVariant&) { refresh(); });
}

void ClickToZoomSettingsSection::refresh()
{
    // The fallback must equal the one given to the switch; otherwise an unset key would show the
    // switch in one state and the sliders in the other.
    m_sliders->setVisible(StoredSetting::readBool(QStringLiteral("enableClickToZoom"), false));
}

} // namespace qv::ui
