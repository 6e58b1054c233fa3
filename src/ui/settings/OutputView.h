#pragma once
// The Output tab: audio options (echo cancellation, separate tracks), video options
// (resolution, frame rate, quality, format, encoder) and the folder recordings are saved in.
// Every control writes its setting at once; an unknown stored value reads as its fallback and
// stays stored until the user picks. The Encoder choice is the one recordings use
// ("videoEncoder"); it is also written under "encoder", where it was kept before.
// Thread: main.

#include "ui/settings/SettingsServices.h"

#include <QWidget>

namespace qv::ui {

class CompactButton;
class ElidedLabel;
class SPicker;
class SToggle;

class OutputView : public QWidget {
    Q_OBJECT
public:
    explicit OutputView(SettingsServices services = {}, QWidget* parent = nullptr);

    // Asks for a folder and stores its path; a cancelled dialog changes nothing.
    void updateOutputDirectory();

    SPicker* resolutionPicker() const { return m_resolution; }
    SPicker* frameRatePicker() const { return m_frameRate; }
    SPicker* qualityPicker() const { return m_quality; }
    SPicker* formatPicker() const { return m_format; }
    SPicker* encoderPicker() const { return m_encoder; }
    SToggle* echoCancellationToggle() const { return m_aec; }
    SToggle* separateTracksToggle() const { return m_separateTracks; }
    ElidedLabel* folderLabel() const { return m_folder; }
    CompactButton* selectFolderButton() const { return m_select; }

private:
    void refreshFolder();

    SettingsServices m_services;
    SToggle* m_aec;
    SToggle* m_separateTracks;
    SPicker* m_resolution;
    SPicker* m_frameRate;
    SPicker* m_quality;
    SPicker* m_format;
    SPicker* m_encoder;
    ElidedLabel* m_folder;
    CompactButton* m_select;
};

} // namespace qv::ui
