/*
 * Builds the pickers' shared widgets and leaves most behaviour to the caller: actionBar()
 * assembles its row from symbolButton() and autoStopButton(), and the picker connects the results.
 * Two controls carry behaviour of their own. settingPicker() writes the user's choice straight to
 * the shared settings store, while openAutoStopPopover() stores nothing and reports each number
 * through a callback.
 */
#include "ui/pickers/PickerControls.h"

#include "platform/desktop/SettingsStore.h"
#include "ui/style/ScreenPlacement.h"
#include "ui/style/Symbol.h"
#include "ui/style/SystemColors.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

#include <limits>

namespace qv::ui {

QComboBox* PickerControls::settingPicker(const QString& key, const QVariant& fallback,
    const std::vector<std::pair<QString, QVariant>>& entries, QWidget* parent)
{
    auto& settings = platform::SettingsStore::shared();
    auto* picker = new QComboBox(parent);
    picker->setObjectName(key + QStringLiteral("Picker"));
    picker->setMinimumWidth(100);
    for (const auto& [label, value] : entries)
        picker->addItem(label, value);
    // The fallback is only displayed, not written to the store, so an untouched setting stays
    // absent.
    const QVariant stored = settings.contains(key) ? settings.value(key) : fallback;
    int index = -1;
    // Values are compared as text, so a stored "60" matches an entry holding the number 60. If two
    // entries share a value, the later one wins; with no match the index stays -1 and the box
    // shows no selection.
    for (int i = 0; i < picker->count(); ++i)
        if (picker->itemData(i).toString() == stored.toString())
            index = i;
    picker->setCurrentIndex(index);
    // activated fires only on a user's choice, not on setCurrentIndex(), so filling the box never
    // writes the setting back.
    QObject::connect(picker, &QComboBox::activated, picker, [picker, key](int i) {
        platform::SettingsStore::shared().setValue(key, picker->itemData(i));
    });
    return picker;
}

QToolButton* PickerControls::symbolButton(
    const QString& symbol, const QColor& color, const QString& caption, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(QIcon(Symbol::pixmap(symbol, 36, color)));
    button->setIconSize(QSize(36, 36));
    button->setText(caption);
    button->setAccessibleName(caption);
    // The caption in the secondary colour; a disabled button keeps the palette's dimmed text.
    QPalette palette = button->palette();
    const QColor secondary = SystemColors::secondary(palette);
    // Only the Active and Inactive groups are changed; setting the colour for all groups would
    // also overwrite the Disabled one and hide that state.
    palette.setColor(QPalette::Active, QPalette::ButtonText, secondary);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, secondary);
    button->setPalette(palette);
    QFont small = button->font();
    small.setPointSizeF(12);
    button->setFont(small);
    return button;
}

QToolButton* PickerControls::autoStopButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("autoStopButton"));
    button->setAccessibleName(QStringLiteral("Auto stop"));
    button->setAutoRaise(true);
    button->setIcon(
        QIcon(Symbol::pixmap(QStringLiteral("timer"), 11, SystemColors::blue(button->palette()))));
    return button;
}

QLabel* PickerControls::headline(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    return title;
}

PickerControls::ActionBar PickerControls::actionBar(QWidget* options, QWidget* parent)
{
    ActionBar bar {};
    // The layout is created without a parent, so the caller has to add it to a widget's layout,
    // which then takes ownership.
    bar.layout = new QHBoxLayout;
    bar.layout->setContentsMargins(40, 0, 40, 0);
    bar.layout->setSpacing(4);
    bar.refresh = symbolButton(QStringLiteral("arrow.clockwise.circle.fill"),
        SystemColors::blue(parent ? parent->palette() : QGuiApplication::palette()),
        QStringLiteral("Refresh"), parent);
    bar.refresh->setObjectName(QStringLiteral("refreshButton"));
    bar.layout->addWidget(bar.refresh);
    // This stretch and the one after the options share the spare width equally, keeping the
    // options midway between Refresh and the right-hand buttons.
    bar.layout->addStretch();
    bar.layout->addWidget(options);
    bar.layout->addStretch();
    bar.autoStop = autoStopButton(parent);
    bar.layout->addWidget(bar.autoStop, 0, Qt::AlignBottom);
    bar.start = symbolButton(
        QStringLiteral("record.circle.fill"), Qt::red, QStringLiteral("Start"), parent);
    bar.start->setObjectName(QStringLiteral("startButton"));
    bar.start->setEnabled(false);
    bar.layout->addWidget(bar.start);
    return bar;
}

QWidget* PickerControls::openAutoStopPopover(
    QWidget* anchor, int minutes, std::function<void(int)> changed)
{
    auto* popover = new QFrame(anchor, Qt::Popup);
    popover->setObjectName(QStringLiteral("autoStopPopover"));
    // A popup closes when the user clicks outside it, and closing deletes it, so a caller that
    // keeps the returned pointer needs a guarded one.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(popover);
    layout->addWidget(new QLabel(QStringLiteral(" Stop after"), popover));
    auto* field = new QSpinBox(popover);
    field->setObjectName(QStringLiteral("autoStopMinutes"));
    field->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()); // no bounds
    // Must follow setRange(): under the spin box's default range of 0 to 99, a value of 120 would
    // be cut to 99.
    field->setValue(minutes);
    field->setFixedWidth(80);
    // Connected after setValue(), so the initial number is not reported as a change. Typing 15
    // into an emptied field reports 1 and then 15, as the spin box tracks each keystroke.
    QObject::connect(field, &QSpinBox::valueChanged, popover, std::move(changed));
    layout->addWidget(field);
    layout->addWidget(new QLabel(QStringLiteral("minutes "), popover));
    // The size has to be settled before the position is worked out from it. With an anchor 20 wide
    // and a popover 200 wide, x is 10 - 100 = -90 relative to the anchor, which lines up their
    // centres; the negative height puts the popover's bottom at the anchor's top.
    popover->adjustSize();
    const QRect above(
        anchor->mapToGlobal(QPoint(anchor->width() / 2 - popover->width() / 2, -popover->height())),
        popover->size());
    popover->move(
        ScreenPlacement::within(above, ScreenPlacement::availableAreaFor(above)).topLeft());
    popover->show();
    return popover;
}

} // namespace qv::ui
