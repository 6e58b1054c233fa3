/*
 * Paints reach the window by two ways that meet in paintNow(): repaint() queues one on the event
 * loop, and takePaint() runs one inside Qt's own paint of the widget. paintNow() makes or reuses a
 * child window of the top-level, places it over the widget, maps it and draws. The event filter
 * unmaps the window when the widget hides and asks for a new paint when something moves. A failure
 * in paintNow() ends in giveUp(), after which repaint() only calls update().
 */
#include "ui/style/DirectSurface.h"

#include "platform/x11/WindowPresenter.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <utility>

namespace qv::ui {

DirectSurface::DirectSurface(QWidget& widget, std::function<void(QPainter&)> draw)
    : QObject(&widget)
    , m_widget(widget)
    , m_draw(std::move(draw))
    , m_available(QGuiApplication::platformName() == QLatin1String("xcb"))
{
    if (m_available)
        widget.installEventFilter(this);
}

DirectSurface::~DirectSurface() = default;

bool DirectSurface::shows() const
{
    return m_available && !m_covered && m_widget.isVisible();
}

void DirectSurface::repaint()
{
    if (!shows()) {
        m_widget.update();
        return;
    }
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before painting, so that a repaint() made during the paint queues another
            // one.
            m_queued = false;
            // Asked again, since the widget may have been hidden or covered after the call was
            // queued.
            if (shows())
                paintNow();
        },
        Qt::QueuedConnection);
}

void DirectSurface::setCovered(bool covered)
{
    if (covered == m_covered)
        return;
    m_covered = covered;
    if (covered && m_presenter)
        m_presenter->setMapped(false);
    // Qt paints what the window showed, or the window comes back.
    repaint();
}

bool DirectSurface::takePaint()
{
    if (!shows() || !DirectPaint::paintsIntoBackingStore(m_widget))
        return false;
    paintNow();
    // paintNow() may have given up; shows() is then false and the widget paints this same event
    // through Qt.
    return shows();
}

uint32_t DirectSurface::window() const
{
    return m_presenter ? m_presenter->window() : 0;
}

void DirectSurface::watchAncestors()
{
    // Walked at each paint, so that a widget put under a new parent gets its new ancestors watched
    // as well.
    for (QWidget* each = m_widget.parentWidget(); each; each = each->parentWidget())
        if (!m_ancestors.contains(each)) {
            m_ancestors.append(each);
            each->installEventFilter(this);
        }
}

void DirectSurface::paintNow()
{
    watchAncestors();
    QWidget* top = m_widget.window();
    const auto parent = static_cast<uint32_t>(top->winId());
    // The window belongs to one top-level X window: when that has another id, or the window is
    // gone, a new one is made.
    if (!m_presenter || m_presenter->parent() != parent || !m_presenter->alive())
        m_presenter = platform::WindowPresenter::createChild(parent, [this] { repaint(); });
    if (!m_presenter) {
        giveUp();
        return;
    }
    // The widget's place in its window, in the window's pixels.
    const double ratio = top->devicePixelRatioF();
    const QPoint at = m_widget.mapTo(top, QPoint());
    // Rounded up so that a part of a pixel is still covered: 101 points at a ratio of 1.5 are
    // 151.5 pixels, drawn as 152.
    const int width = int(std::ceil(m_widget.width() * ratio));
    const int height = int(std::ceil(m_widget.height() * ratio));
    m_presenter->place(
        int(std::lround(at.x() * ratio)), int(std::lround(at.y() * ratio)), width, height);
    m_presenter->setMapped(true);
    if (!DirectPaint::drawAndPresent(*m_presenter, m_pictures, width, height, ratio, m_draw))
        giveUp();
}

void DirectSurface::giveUp()
{
    m_presenter.reset();
    // Nothing sets this again, so the surface is not tried a second time.
    m_available = false;
    m_widget.removeEventFilter(this);
    for (QWidget* each : std::as_const(m_ancestors))
        if (each)
            each->removeEventFilter(this);
    m_widget.update();
}

bool DirectSurface::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Hide:
        // An ancestor that hides makes Qt send the widget a Hide too, so the ancestors' own need
        // no answer.
        if (watched == &m_widget && m_presenter)
            m_presenter->setMapped(false);
        break;
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        // Qt may move a widget's pixels without painting it, so a move of the widget or of any
        // widget around it places the window again.
        if (watched == &m_widget || (m_presenter && m_presenter->mapped()))
            repaint();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qv::ui
