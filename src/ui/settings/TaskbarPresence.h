#pragma once
// Whether the application's windows show in the desktop's taskbar ("showInDock"). Hidden,
// every top-level window of ours carries _NET_WM_STATE_SKIP_TASKBAR: the windows open now and
// each one shown later; shown again, the hint comes off. Applied at start from the stored
// setting and by the General tab when the user changes it.
// Thread: main.

#include <QObject>

#include <memory>

namespace qv::platform {
class X11Connection;
}

namespace qv::ui {

class TaskbarPresence : public QObject {
    Q_OBJECT
public:
    static void apply(bool showOnTaskbar);
    static bool showsOnTaskbar();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TaskbarPresence();
    ~TaskbarPresence() override;
    static TaskbarPresence& instance();
    void mark(QWidget* window);

    bool m_show = true;
    std::unique_ptr<platform::X11Connection> m_connection;
};

} // namespace qv::ui
