#include "ui/settings/SGroupBox.h"

#include "ui/settings/SettingsText.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qv::ui {
namespace {

// The rounded panel behind the rows: a shade off the window colour with a faint edge, as a
// group box is drawn on the desktop.
class GroupPanel : public QWidget {
public:
    explicit GroupPanel(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor window = palette().color(QPalette::Window);
        QColor fill = window.lightness() > 128 ? window.darker(106) : window.lighter(118);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.12f);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

} // namespace

SGroupBox::SGroupBox(std::optional<QString> label, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (label) {
        m_title = SettingsText::label(*label, SettingsText::Style::headline, false, this);
        m_title->setObjectName(QStringLiteral("groupTitle"));
        layout->addWidget(m_title);
    }
    m_panel = new GroupPanel(this);
    layout->addWidget(m_panel);
    m_rows = new QVBoxLayout(m_panel);
    // 5 points of the group's own padding inside the panel's inset.
    m_rows->setContentsMargins(5 + 6, 5 + 4, 5 + 6, 5 + 4);
    m_rows->setSpacing(kRowSpacing);
}

void SGroupBox::add(QWidget* row)
{
    m_rows->addWidget(row);
}

void SGroupBox::addLayout(QLayout* rows)
{
    m_rows->addLayout(rows);
}

} // namespace qv::ui
