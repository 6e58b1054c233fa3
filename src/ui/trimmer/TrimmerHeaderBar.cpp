/*
 * Lays out the title, dark-mode switch and close button, and reports the user's actions as
 * signals. A user's toggle first updates the switch's symbol, then is announced; the owner can set
 * the same state through the setter without an announcement. Closing is only requested, never done
 * here.
 */
#include "ui/trimmer/TrimmerHeaderBar.h"

#include "ui/style/SymbolTint.h"
#include "ui/trimmer/SwitchToggle.h"
#include "ui/trimmer/TrimmerFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace qv::ui {

TrimmerHeaderBar::TrimmerHeaderBar(const QString& fileName, QWidget* parent)
    : QWidget(parent)
    , m_dark(new SwitchToggle(QString(), this))
{
    setObjectName(QStringLiteral("trimmerHeader"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(fileName, this);
    title->setObjectName(QStringLiteral("trimmerTitle"));
    title->setFont(trimmerFonts::headline());
    title->setTextFormat(Qt::PlainText);
    // Lets the title shrink below its text width, so a long file name does not push the buttons
    // out.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setWordWrap(false);
    layout->addWidget(title, 1);
    m_dark->setObjectName(QStringLiteral("darkModeSwitch"));
    m_dark->setAccessibleName(QStringLiteral("Dark Mode"));
    m_dark->setToolTip(QStringLiteral("Toggle Dark Mode for Trimmer"));
    m_dark->setControlSize(SwitchToggle::Size::regular);
    layout->addWidget(m_dark);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("headerCloseButton"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIconSize(QSize(18, 18));
    symbolTint::follow(close, QStringLiteral("xmark.circle.fill"), 18,
        symbolTint::role(QPalette::PlaceholderText));
    // Reachable with the Tab key, but a mouse click does not move the focus to it.
    close->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(close);
    connect(m_dark, &SwitchToggle::toggled, this, [this](bool dark) {
        setDarkMode(dark);
        emit darkModeToggled(dark);
    });
    connect(close, &QToolButton::clicked, this, &TrimmerHeaderBar::closeRequested);
    // Gives the switch its symbol from the start, as no toggle has happened yet.
    setDarkMode(false);
}

void TrimmerHeaderBar::setDarkMode(bool dark)
{
    // Without the blocker, a changed state would emit toggled, re-enter this method and send
    // darkModeToggled for a change the user did not make. The symbol is therefore set here and not
    // left to the signal.
    const QSignalBlocker block(m_dark);
    m_dark->setChecked(dark);
    m_dark->setSymbol(dark ? QStringLiteral("moon.fill") : QStringLiteral("sun.max"));
}

} // namespace qv::ui
