#include "ui/style/ScreenPlacement.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace qv::ui::ScreenPlacement {
namespace {

int startWithin(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

QMargins frameMargins(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return { inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
        frame.bottom() - inner.bottom() };
}

// The room `area` leaves a window's contents within its decorations. At a fractional scale Qt
// rounds the area and the decorations each to whole points: a point less keeps the frame within
// the area's pixels (at 1.5 the trimmer's frame otherwise reached 1 px past a 1028 px area).
QSize roomFor(const QWidget& window, const QRect& area)
{
    QSize room = area.size().shrunkBy(frameMargins(window));
    const double scale = window.devicePixelRatioF();
    if (scale != std::floor(scale))
        room -= QSize(1, 1);
    return room;
}

// Fits its window when it shows and when the window manager's frame around it changes (the
// manager has taken it on): a user's move or resize leaves the frame's margins as they were.
class Keeper : public QObject {
public:
    explicit Keeper(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        setObjectName(QStringLiteral("screenPlacementKeeper"));
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == &m_window && type == QEvent::Show) {
            m_margins = frameMargins(m_window);
            fit(m_window);
            // The manager's frame may show first in an expose of the window's own surface.
            if (QWindow* handle = m_window.windowHandle(); handle && handle != m_handle) {
                m_handle = handle;
                handle->installEventFilter(this);
            }
        } else if ((watched == &m_window && (type == QEvent::Move || type == QEvent::Resize))
            || (watched == m_handle && type == QEvent::Expose)) {
            if (const QMargins now = frameMargins(m_window); m_margins != now) {
                m_margins = now;
                fit(m_window);
            }
        }
        return false;
    }

private:
    QWidget& m_window;
    QPointer<QWindow> m_handle;
    std::optional<QMargins> m_margins;
};

} // namespace

QRect within(const QRect& frame, const QRect& area)
{
    if (area.isEmpty())
        return frame;
    QRect placed = frame;
    placed.moveTo(startWithin(frame.x(), frame.width(), area.x(), area.width()),
        startWithin(frame.y(), frame.height(), area.y(), area.height()));
    return placed;
}

QRect availableAreaFor(const QRect& frame)
{
    const QScreen* holder = nullptr;
    long long holderShare = 0, holderDistance = std::numeric_limits<long long>::max();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const QRect shared = geometry.intersected(frame);
        const long long share = static_cast<long long>(shared.width()) * shared.height();
        const QPoint off = frame.center() - geometry.center();
        const long long distance
            = static_cast<long long>(off.x()) * off.x() + static_cast<long long>(off.y()) * off.y();
        if (share > holderShare || (holderShare == 0 && share == 0 && distance < holderDistance)) {
            holder = screen;
            holderShare = share;
            holderDistance = distance;
        }
    }
    return holder ? holder->availableGeometry() : QRect();
}

QScreen* screenUnderPointer()
{
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

void setMinimumSizeWithin(QWidget& window, const QSize& wanted)
{
    const QRect area = availableAreaFor(window.frameGeometry());
    window.setMinimumSize(area.isEmpty() ? wanted : wanted.boundedTo(roomFor(window, area)));
}

void centreOn(QWidget& window, const QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(within(frame, screen->availableGeometry()).topLeft());
}

void fit(QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect area = availableAreaFor(frame);
    if (area.isEmpty() || area.contains(frame))
        return;
    // Larger than the area: as small as the area, the decorations kept, whatever minimum the
    // window asked for.
    const QMargins margins = frameMargins(window);
    const QSize room = roomFor(window, area);
    if (const QSize least = window.minimumSize().boundedTo(room); least != window.minimumSize())
        window.setMinimumSize(least);
    const QSize size = window.size().boundedTo(room).expandedTo(window.minimumSize());
    if (size != window.size())
        window.resize(size);
    window.move(within(QRect(frame.topLeft(), size.grownBy(margins)), area).topLeft());
}

void keepOnScreen(QWidget& window)
{
    if (!window.findChild<QObject*>(
            QStringLiteral("screenPlacementKeeper"), Qt::FindDirectChildrenOnly))
        new Keeper(window);
    if (window.isVisible())
        fit(window);
}

} // namespace qv::ui::ScreenPlacement
