#pragma once
// Controls the display and application pickers share: a menu bound to one stored setting, a
// symbol over a caption (Refresh, Start), and the auto-stop popover (" Stop after" [n]
// "minutes ", unbounded).
// Thread: main.

#include <QColor>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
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
    // The popover above `anchor`; `changed` gets every new number of minutes.
    static QWidget* openAutoStopPopover(
        QWidget* anchor, int minutes, std::function<void(int)> changed);
};

} // namespace qv::ui
