#pragma once
// The application picker, a window titled "Application Selector" (780 by 555): one tab per
// display (by ascending id) with a grid of its applications, five to a row; picked ones carry
// a check. Below: Refresh, four recording settings, the auto-stop popover and Start, which
// reports the choice on the console and closes the picker; it records nothing.
// Thread: main.

#include "ui/pickers/ApplicationSelectorViewModel.h"

#include <QWidget>

#include <vector>

class QTabWidget;

namespace qv::ui {

class ApplicationSelectorView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Application Selector";

    explicit ApplicationSelectorView(
        ApplicationSelectorViewModel::Backend backend = ApplicationSelectorViewModel::x11Backend(),
        QWidget* parent = nullptr);

    ApplicationSelectorViewModel& model() { return *m_model; }
    const std::vector<platform::ShareableApplication>& selectedApps() const
    {
        return m_selectedApps;
    }
    int selectedTab() const { return m_selectedTab; }
    int autoStopMinutes() const { return m_autoStopMinutes; }
    void toggle(const platform::ShareableApplication& app);
    void chooseTab(int index);
    void refresh();
    void startRecording();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildTabs();
    QWidget* gridFor(const std::vector<platform::ShareableApplication>& apps);

    ApplicationSelectorViewModel* m_model;
    std::vector<platform::ShareableApplication> m_selectedApps;
    int m_selectedTab = 0;
    int m_autoStopMinutes = 0;
    bool m_rebuilding = false;
    QTabWidget* m_tabs;
    QWidget* m_startButton;
};

} // namespace qv::ui
