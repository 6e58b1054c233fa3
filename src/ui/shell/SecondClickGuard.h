#pragma once
// Keeps a window that comes on screen under the pointer from taking the rest of a double-click
// meant for what was there before: the bar comes back where the recording panel was (the panel
// is placed where the bar stood), and the second click on the panel's Stop landed on the bar's
// system-audio switch, turning system audio off for every later recording. Once guarded, a
// press on the window that with the last press the application saw makes a double-click (within
// the desktop's double-click interval, by the X server's timestamps, so a loaded machine's late
// delivery does not count, and within its double-click distance) is dropped with its release;
// the first press that does not ends the guard.
// Thread: main.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace qv::ui {

class SecondClickGuard : public QObject {
public:
    // Watches every press of the application.
    explicit SecondClickGuard(QObject* parent = nullptr);
    ~SecondClickGuard() override;

    // `window` has just come on screen.
    void guard(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    unsigned long m_guardedPress = 0; // the press before the window came
    QPoint m_guardedPlace;
    unsigned long m_lastPress = 0;
    QPoint m_lastPlace;
    bool m_seenPress = false;
    bool m_droppingRelease = false;
};

} // namespace qv::ui
