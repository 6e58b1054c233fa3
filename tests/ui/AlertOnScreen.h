#pragma once
// An alert as the user meets it on the X server, with or without a window manager: whether the
// pointer over its first button finds the alert (no window of ours or anyone's lies over it)
// and whether it has the keyboard; its buttons clicked through the server. answerNextAlert()
// does that from inside the modal loop of the next message box that shows, and keeps what it
// saw. Header-only: for window tests that link XCB.

#include "TestSupport.h"
#include "X11Desktop.h"
#include "XTestInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <string>

namespace qv::test {

class AlertOnScreen {
public:
    AlertOnScreen()
        : m_input(m_desktop.connection(), m_desktop.root())
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answerIfShown(); });
    }

    // Moves the pointer over the box's first button: true once the box lies there, on top, and
    // has the keyboard.
    bool shownOnTop(QMessageBox& box)
    {
        if (!box.isVisible() || box.buttons().isEmpty())
            return false;
        const QAbstractButton* button = box.buttons().front();
        m_input.moveTo(button->mapToGlobal(button->rect().center()));
        const auto id = static_cast<uint32_t>(box.winId());
        return m_desktop.topLevelUnderPointer() == m_desktop.topLevelOf(id)
            && m_desktop.focus() == id;
    }
    // Qt may not yet know where a window manager has moved the box: the click goes once the
    // button itself has the pointer over it, so it lands on that button and on no other.
    void click(const QAbstractButton& button)
    {
        const auto centre = [&] { return button.mapToGlobal(button.rect().center()); };
        waitUntil([&] {
            m_input.moveTo(centre());
            return button.underMouse();
        });
        m_input.click(centre());
    }

    // Answers the next message box with its first button, through the server once the box is
    // shown on top; one that is not within 20 s is answered through Qt, so the test goes on to
    // say so. Its texts and what was seen are kept below.
    void answerNextAlert()
    {
        answered = false;
        m_shown.invalidate();
        m_timer.start(20);
    }
    bool answered = false;
    bool onTop = false; // above everything where its button is, with the keyboard
    std::string title, message;
    bool critical = false;

private:
    void answerIfShown()
    {
        if (m_busy)
            return; // the input below turns the event loop, which may call again
        QMessageBox* box = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QMessageBox*>(window); found && found->isVisible())
                box = found;
        if (!box)
            return;
        if (!m_shown.isValid())
            m_shown.start();
        m_busy = true;
        onTop = shownOnTop(*box);
        if (onTop || m_shown.elapsed() > 20000) {
            m_timer.stop();
            title = box->text().toStdString();
            message = box->informativeText().toStdString();
            critical = box->icon() == QMessageBox::Critical;
            QAbstractButton* button = box->buttons().front();
            if (onTop)
                click(*button);
            else
                button->click();
            answered = true;
        }
        m_busy = false;
    }

    X11Desktop m_desktop;
    XTestInput m_input;
    QTimer m_timer;
    QElapsedTimer m_shown;
    bool m_busy = false;
};

} // namespace qv::test
