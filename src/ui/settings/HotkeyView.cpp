/*
 * Lays out two fixed, centred notes, one inside a titled group box and one below it, with no state
 * and no connections.
 */
#include "ui/settings/HotkeyView.h"

#include "ui/settings/SForm.h"
#include "ui/settings/SGroupBox.h"
#include "ui/settings/SettingsText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qv::ui {

HotkeyView::HotkeyView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("hotkeyView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SForm(10, false, this);
    layout->addWidget(form);

    auto* group = new SGroupBox(QStringLiteral("Hotkey"), form);
    auto* coming = SettingsText::label(
        QLatin1String(kComingText), SettingsText::Style::footnote, true, group);
    coming->setObjectName(QStringLiteral("hotkeyComingText"));
    coming->setAlignment(Qt::AlignCenter);
    // Wrapping lets the sentence break over several lines instead of setting a minimum width for
    // the whole tab.
    coming->setWordWrap(true);
    coming->setContentsMargins(8, 8, 8, 8);
    group->add(coming);
    form->add(group);

    // The parent is the form, not the group, so this note sits outside the box.
    auto* note
        = SettingsText::label(QLatin1String(kNoteText), SettingsText::Style::caption, true, form);
    note->setObjectName(QStringLiteral("hotkeyNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    form->add(note);
}

} // namespace qv::ui
