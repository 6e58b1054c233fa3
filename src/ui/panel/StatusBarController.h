#pragma once
// The menu-bar item of a running recording: a tray icon (a drawn record symbol; trays show no
// text, so its title "⏺ " and the elapsed time is the tool tip). A click, left or right, opens
// a new menu with "Stop Recording" and "Pause Recording" or "Resume Recording", which forward to
// the coordinator. The coordinator shows it when a recording begins, reports the time and the
// pause state, and hides it when the recording ends. The icon does not change with the pause
// state: a paused recording shows the time at which it paused.
//
// Tray work and the storing of reported values are posted to the main thread's event loop in
// call order; showing and hiding switch the coordinator at once.
// Thread: main.

#include "recording/StatusBarControls.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace qv {
class RecordingCoordinator;
}

namespace qv::ui {

class StatusBarController : public QObject, public StatusBarControls {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY stateChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY stateChanged)
    Q_PROPERTY(QString recordingDuration READ recordingDuration NOTIFY stateChanged)
public:
    explicit StatusBarController(QObject* parent = nullptr);
    ~StatusBarController() override;

    // MARK: StatusBarControls
    // Also starts the new recording from a clean slate: not paused, "00:00".
    void showRecordingControls(RecordingCoordinator& coordinator) override;
    void updateDuration(const std::string& formattedDuration) override;
    void updatePauseState(bool paused) override;
    void hideRecordingControls() override;

    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    const QString& recordingDuration() const { return m_recordingDuration; }

    // The tray icon while the item is shown, else none.
    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    // "⏺ " and the elapsed time.
    QString title() const;
    // What a click on the item does: builds the menu afresh and opens it under the item.
    void statusBarButtonClicked();
    // The menu of the click being handled; none once it closed.
    QMenu* menu() const;
    // The item's picture: a record symbol, drawn.
    static QIcon recordIcon();

signals:
    void stateChanged();

private:
    void createStatusItem();
    void removeStatusItem();
    void updateStatusItemView();
    void handleStop();
    void handlePauseResume();

    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    QPointer<RecordingCoordinator> m_recordingCoordinator;
    QPointer<QMenu> m_menu;
    bool m_saidNoTray = false; // the log tells once per run that no tray shows the item
    bool m_isRecording = false;
    bool m_isPaused = false;
    QString m_recordingDuration = QStringLiteral("00:00");
};

} // namespace qv::ui
