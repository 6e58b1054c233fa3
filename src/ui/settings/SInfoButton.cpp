/*
 * Draws a half-transparent info symbol and, on a click, builds a window-modal sheet with the tips.
 * Each sheet deletes itself after closing, and the guarded pointer m_sheet then becomes null, so a
 * later click builds a new one.
 */
#include "ui/settings/SInfoButton.h"

#include "ui/settings/SGroupBox.h"
#include "ui/style/Symbol.h"

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

SInfoButton::SInfoButton(const QString& tips, QWidget* parent)
    : QAbstractButton(parent)
    , m_tips(tips)
{
    setObjectName(QStringLiteral("infoButton"));
    setAccessibleName(QStringLiteral("Info"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &SInfoButton::present);
}

QSize SInfoButton::sizeHint() const
{
    return { 16, 16 };
}

bool SInfoButton::isPresented() const
{
    // A closed sheet can still exist until its deferred deletion runs, so the pointer alone would
    // not tell.
    return m_sheet && m_sheet->isVisible();
}

void SInfoButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(0.5);
    const int side = 15;
    // With a 16-pixel button, (16 - 15) / 2 is 0 in integers, so the symbol starts at the top left
    // corner.
    painter.drawPixmap((width() - side) / 2, (height() - side) / 2,
        Symbol::pixmap(QStringLiteral("info.circle"), side, palette().color(QPalette::WindowText)));
}

void SInfoButton::present()
{
    if (isPresented())
        return;
    auto* sheet = new QDialog(window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setObjectName(QStringLiteral("tipsSheet"));
    auto* layout = new QVBoxLayout(sheet);
    auto* group = new SGroupBox(std::nullopt, sheet);
    auto* text = new QLabel(m_tips, group);
    text->setWordWrap(true);
    text->setContentsMargins(8, 8, 8, 8);
    text->setObjectName(QStringLiteral("tipsText"));
    group->add(text);
    layout->addWidget(group);
    auto* ok = new QPushButton(QStringLiteral("OK"), sheet);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    ok->setMinimumWidth(30 + 24);
    connect(ok, &QPushButton::clicked, sheet, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    m_sheet = sheet;
    // Returns at once, unlike exec(), so the sheet must outlive this call and is therefore on the
    // heap.
    sheet->open();
}

} // namespace qv::ui
