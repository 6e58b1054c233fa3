#pragma once
// The "Window Selector" window: a dark borderless panel with a close button (also Escape and
// Ctrl+W) and a title, one tab per display when several have windows, a grid of window tiles of
// the current display, and the Record button. The user picks windows of one display in order;
// Record starts a window recording (one window) or a multi-window recording (several) through
// the coordinator.
// Showing it refreshes the model and warms up the coordinator's content cache, the floating
// panel and, while "recordCamera" is on, the camera; camera setting changes follow. Under a
// compositing manager the panel casts the floating windows' shadow (WindowShadow) into
// transparent margins around it.
//
// The display Record hands on is always the one shown: it is taken again whenever the model's
// lists change, and the chosen tab follows its display when the tabs shift, so Record never
// takes windows of a display the grid does not show.
//
// Thread: main.

#include "platform/core/ShareableContent.h"
#include "ui/pickers/PickerServices.h"
#include "ui/pickers/WindowSelectorViewModel.h"
#include "ui/style/WindowShadow.h"

#include <QMargins>
#include <QWidget>

#include <optional>
#include <vector>

class QGridLayout;
class QHBoxLayout;
class QScrollArea;

namespace qv::ui {

class RecordButton;
class WindowThumbnailTile;

class WindowSelectorView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Window Selector";

    explicit WindowSelectorView(PickerServices services,
        WindowSelectorViewModel::Backend backend = WindowSelectorViewModel::x11Backend(),
        QWidget* parent = nullptr);
    ~WindowSelectorView() override;

    WindowSelectorViewModel& model() { return *m_model; }
    const std::vector<platform::ShareableWindow>& selectedWindows() const
    {
        return m_selectedWindows;
    }
    const std::optional<platform::ShareableDisplay>& selectedDisplay() const
    {
        return m_selectedDisplay;
    }
    int selectedTab() const { return m_selectedTab; }
    // The displays that have windows, by ascending id.
    std::vector<platform::ShareableDisplay> sortedDisplays() const;
    std::optional<platform::ShareableDisplay> currentDisplay() const;
    std::vector<WindowThumbnailTile*> tiles() const;

    void chooseTab(int index);
    void toggle(const platform::ShareableWindow& window);
    void startRecording();
    // Closes every window of the application titled "Window Selector".
    static void closeWindows();

    // Casts the shadow around the panel, which keeps its place on screen while the window
    // grows; by default where a compositing manager runs.
    void setShadowed(bool shadowed);
    bool isShadowed() const { return m_shadow.isCast(); }
    // What the shadow takes around the panel; none without a shadow.
    QMargins shadowMargins() const;
    // The panel, in the window.
    QRect panelRect() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void modelChanged();
    void updateSelectedDisplay();
    void rebuildTabs();
    void rebuildGrid();
    void placeColumns();
    void refreshSelectionLook();
    int columnCount() const;

    PickerServices m_services;
    WindowSelectorViewModel* m_model;
    std::vector<platform::ShareableWindow> m_selectedWindows;
    std::optional<platform::ShareableDisplay> m_selectedDisplay;
    int m_selectedTab = 0;
    std::optional<uint32_t> m_shownDisplayID; // the display the grid showed last

    QWidget* m_tabRow;
    QHBoxLayout* m_tabLayout;
    QScrollArea* m_scroll;
    QWidget* m_gridContent;
    QGridLayout* m_grid;
    RecordButton* m_recordButton;
    std::vector<WindowThumbnailTile*> m_tiles;
    int m_builtColumns = 0;
    WindowShadow m_shadow;
};

} // namespace qv::ui
