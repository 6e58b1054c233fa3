#pragma once
// The alpha channel rows of the Recorder tab's studio features: the switch
// ("enableAlphaChannel"), a warning while this machine is not known to record an alpha
// channel (it needs an HEVC encoder with alpha), and the codec choice ("alphaChannelCodec")
// among the codecs it can encode while the switch is on. Until its own check has answered, a new
// section shows the unsupported look; an answer of no support also turns a stored "on" off. The
// check runs when the section comes on screen and when the codec row does. Thread: main.

#include "ui/settings/AlphaSupport.h"
#include "ui/settings/SettingsServices.h"

#include <QWidget>

namespace qv::ui {

class SPicker;
class SToggle;

class AlphaChannelSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit AlphaChannelSettingsSection(SettingsServices services = {}, QWidget* parent = nullptr);

    SToggle* enableToggle() const { return m_toggle; }
    QWidget* warningRow() const { return m_warning; }
    SPicker* codecPicker() const { return m_codec; }
    const AlphaSupport& support() const { return m_support; }
    // How many checks have answered here.
    int answeredChecks() const { return m_answers; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runCheck();
    void apply(const AlphaSupport& support);
    void refreshRows();
    void rebuildCodecPicker();

    SettingsServices m_services;
    AlphaSupport m_support;
    int m_answers = 0;
    SToggle* m_toggle;
    QWidget* m_warning;
    QWidget* m_codecRow;
    SPicker* m_codec = nullptr;
};

} // namespace qv::ui
