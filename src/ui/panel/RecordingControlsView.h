#pragma once
// A compact 22-pixel strip of recording controls: stop, pause/resume and the elapsed time, white
// on a purple rounded plate. A plain view: the caller gives the time text, the pause state and
// the two actions, and sets new values to show them. While the pointer is over the strip it asks
// for the live cursor overlays to be hidden (hideOverlays(true), then false when it leaves), so
// the pointer highlight and the magnifier do not cover the controls; without that hook hovering
// does nothing more.
// Thread: main.

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace qv::ui {

class PanelSymbolStackButton;

class RecordingControlsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 22;
    static constexpr int kTimeMinimumWidth = 50;

    RecordingControlsView(const QString& duration, bool isPaused, std::function<void()> onStop,
        std::function<void()> onPauseResume, std::function<void(bool)> hideOverlays = {},
        QWidget* parent = nullptr);

    void setDuration(const QString& duration);
    void setPaused(bool paused);
    bool isHovering() const { return m_isHovering; }

    QAbstractButton* stopButton() const;
    QAbstractButton* pauseResumeButton() const;
    QLabel* timeLabel() const { return m_time; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    std::function<void()> m_onStop;
    std::function<void()> m_onPauseResume;
    std::function<void(bool)> m_hideOverlays;
    PanelSymbolStackButton* m_stop = nullptr;
    PanelSymbolStackButton* m_pauseResume = nullptr;
    QLabel* m_time = nullptr;
    bool m_isPaused = false;
    bool m_isHovering = false;
};

} // namespace qv::ui
