/*
 * Chooses a screen by the pixels it shares with a rectangle, or by the distance between centres
 * when none shares any, and clamps a rectangle into an area one axis at a time.
 */
#include "ui/style/OnScreen.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <limits>

namespace qv::ui::OnScreen {

QRect areaHolding(const QRect& rect)
{
    const QScreen* best = nullptr;
    long long bestArea = 0, bestDistance = std::numeric_limits<long long>::max();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const QRect shared = geometry.intersected(rect);
        const long long area = static_cast<long long>(shared.width()) * shared.height();
        const QPoint off = rect.center() - geometry.center();
        const long long distance
            = static_cast<long long>(off.x()) * off.x() + static_cast<long long>(off.y()) * off.y();
        // Distance counts only until a screen with an overlap is found; of equal overlaps the
        // earlier screen stays.
        if (area > bestArea || (bestArea == 0 && area == 0 && distance < bestDistance)) {
            best = screen;
            bestArea = area;
            bestDistance = distance;
        }
    }
    return best ? best->availableGeometry() : QRect();
}

QRect keptWithin(QRect rect, const QRect& area)
{
    if (area.isEmpty())
        return rect;
    // right() is the last column inside, hence the + 1: in columns 0 to 1919 a rectangle 400 wide
    // at 1700 moves to 1520. The outer max comes last, so one too wide starts at the left edge.
    rect.moveLeft(std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width())));
    rect.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height())));
    return rect;
}

} // namespace qv::ui::OnScreen
