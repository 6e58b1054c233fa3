#include "ui/shell/DeviceMenuButton.h"

#include "ui/style/Symbol.h"

#include <QMenu>
#include <QPainter>

namespace qv::ui {

DeviceMenuButton::DeviceMenuButton(int symbolSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbolSize(symbolSize)
    , m_menu(new QMenu(this))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // The divider after the fixed entry shows also when no device follows it; Qt hides a
    // trailing one.
    m_menu->setSeparatorsCollapsible(false);
    connect(this, &QAbstractButton::clicked, this,
        [this] { m_menu->popup(mapToGlobal(QPoint(0, height()))); });
}

void DeviceMenuButton::setColor(QColor color)
{
    m_color = color;
    update();
}

QSize DeviceMenuButton::sizeHint() const
{
    return QSize(16, m_symbolSize + 8);
}

void DeviceMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap((width() - m_symbolSize) / 2, (height() - m_symbolSize) / 2,
        Symbol::pixmap(QStringLiteral("chevron.down"), m_symbolSize, m_color));
}

} // namespace qv::ui
