#include "ui/trimmer/TrimmerLowerPane.h"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qv::ui {

TrimmerLowerPane::TrimmerLowerPane(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("trimmerLowerPane"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    // A container, not a control: the tab order goes through its rows (which it scrolls into
    // view), not to it.
    setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("trimmerLowerPaneContent"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    setWidget(content);
    // The window's own background shows through.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
}

QSize TrimmerLowerPane::sizeHint() const
{
    // All of the column (QScrollArea keeps the first hint it saw, and caps it).
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(frame, frame);
}

QSize TrimmerLowerPane::minimumSizeHint() const
{
    // As wide as the column with the scroll bar beside it; as high as the scroll bar needs.
    const int frame = 2 * frameWidth();
    const QScrollBar* bar = verticalScrollBar();
    return { widget()->minimumSizeHint().width() + bar->sizeHint().width() + frame,
        bar->sizeHint().height() + frame };
}

bool TrimmerLowerPane::eventFilter(QObject* watched, QEvent* event)
{
    // A row shown, hidden or grown changes what the pane asks of the window.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace qv::ui
