#pragma once
// The Recorder tab, in a vertical scroll area: the countdown and auto-stop steppers, the
// background choice and the custom background colour; sleep prevention, the floating preview
// and the trimmer after a recording; the mouse cursor and its highlight; then the studio
// features (alpha channel, separate layers, click-to-zoom, custom cursor). Each time it comes
// on screen it reads the custom colour (black when none is stored) and runs the alpha check,
// which turns a stored "enableAlphaChannel" off on a machine that records no alpha channel;
// otherwise showing it writes nothing.
// Thread: main.

#include "ui/settings/AlphaSupport.h"
#include "ui/settings/SettingsServices.h"

#include <QColor>
#include <QWidget>

namespace qv::ui {

class AlphaChannelSettingsSection;
class ClickToZoomSettingsSection;
class ColorWell;
class CustomCursorSettingsSection;
class SeparateLayersSettingsSection;
class SPicker;
class SSteper;
class SToggle;

class RecorderView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCustomBackgroundColorKey = "customBackgroundColor";

    explicit RecorderView(SettingsServices services = {}, QWidget* parent = nullptr);

    SSteper* countdownStepper() const { return m_countdown; }
    SSteper* autoStopStepper() const { return m_autoStop; }
    SPicker* backgroundPicker() const { return m_background; }
    ColorWell* customBackgroundColorWell() const { return m_customColor; }
    SToggle* preventSleepToggle() const { return m_preventSleep; }
    SToggle* showPreviewToggle() const { return m_showPreview; }
    SToggle* trimAfterRecordToggle() const { return m_trimAfterRecord; }
    SToggle* showCursorToggle() const { return m_showCursor; }
    SToggle* highlightCursorToggle() const { return m_highlightCursor; }
    AlphaChannelSettingsSection* alphaSection() const { return m_alpha; }
    SeparateLayersSettingsSection* separateLayersSection() const { return m_layers; }
    ClickToZoomSettingsSection* clickToZoomSection() const { return m_clickToZoom; }
    CustomCursorSettingsSection* customCursorSection() const { return m_cursor; }
    const AlphaSupport& alphaSupport() const { return m_alphaSupport; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsServices m_services;
    AlphaSupport m_alphaSupport;
    SSteper* m_countdown;
    SSteper* m_autoStop;
    SPicker* m_background;
    ColorWell* m_customColor;
    SToggle* m_preventSleep;
    SToggle* m_showPreview;
    SToggle* m_trimAfterRecord;
    SToggle* m_showCursor;
    SToggle* m_highlightCursor;
    AlphaChannelSettingsSection* m_alpha;
    SeparateLayersSettingsSection* m_layers;
    ClickToZoomSettingsSection* m_clickToZoom;
    CustomCursorSettingsSection* m_cursor;
};

} // namespace qv::ui
