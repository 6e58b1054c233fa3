#pragma once
// Controls the display and application pickers share: their bold title, a menu bound to one
// stored setting, a symbol over a caption (Refresh, Start), the row of actions under the grid,
// and the auto-stop popover (" Stop after" [n] "minutes ", unbounded).
// Thread: main.

#include <QColor>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace qv::ui {

class PickerControls {
public:
    // Shows the entry whose value is stored (none for a value outside them) and stores the
    // value of the entry the user picks.
    static QComboBox* settingPicker(const QString& key, const QVariant& fallback,
        const std::vector<std::pair<QString, QVariant>>& entries, QWidget* parent);
    static QToolButton* symbolButton(
        const QString& symbol, const QColor& color, const QString& caption, QWidget* parent);
    static QToolButton* autoStopButton(QWidget* parent);
    static QLabel* headline(const QString& text, QWidget* parent);

    // The row under a picker's grid: Refresh ("refreshButton") on the left, the options in the
    // middle, the auto-stop button and Start ("startButton", disabled until something is
    // picked) on the right. The picker connects the buttons.
    struct ActionBar {
        QHBoxLayout* layout;
        QToolButton* refresh;
        QToolButton* autoStop;
        QToolButton* start;
    };
    static ActionBar actionBar(QWidget* options, QWidget* parent);
    // The popover above `anchor`; `changed` gets every new number of minutes.
    static QWidget* openAutoStopPopover(
        QWidget* anchor, int minutes, std::function<void(int)> changed);
};

} // namespace qv::ui
