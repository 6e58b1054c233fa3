#pragma once
// An invisible child through which the main window's bar learns which window hosts it. Once
// after it is made and once after each update (it is placed in a parent, or comes on screen)
// it hands the callback the window that holds it at that moment, or none while it has no
// parent, always from a later turn of the event loop, never inside the update. It reports
// nothing when the window closes, and does not compare with earlier reports.
// Thread: main.

#include <QWidget>

#include <functional>

namespace qv::ui {

class ModeSelectionWindowAccessor : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(QWidget* window)>;
    explicit ModeSelectionWindowAccessor(Callback callback, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void scheduleReport();

    Callback m_callback;
};

} // namespace qv::ui
