#include "ui/style/WindowShadow.h"

#include "platform/x11/Compositing.h"
#include "platform/x11/CompositorShadow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>
#include <QWindow>

namespace qv::ui {

namespace {

constexpr double kOpacity = 0.3;
constexpr double kRadius = 10;
constexpr int kOffsetY = 5;
// How far the blurred shadow reaches past the shape.
constexpr int kReach = 15;

// Marks the window as it shows, before it is mapped (the mark a compositor reads on a window no
// manager takes on, kept while the window lives), and a managed one's frame once it is exposed:
// a window manager has framed it by then, anew at each show, and picom and compton read the
// frame's.
class CompositorShadowRefusal : public QObject {
public:
    explicit CompositorShadowRefusal(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::Show) {
            const auto id = static_cast<uint32_t>(m_window.winId());
            if (id != m_marked && !platform::refuseCompositorShadow(id))
                return false;
            m_marked = id;
            m_framePending = !m_window.windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
            // The window's QWindow exists once it shows; installed again, a filter moves.
            if (QWindow* handle = m_window.windowHandle(); handle && m_framePending)
                handle->installEventFilter(this);
        } else if (watched != &m_window && event->type() == QEvent::Expose && m_framePending
            && m_window.windowHandle() && m_window.windowHandle()->isExposed()) {
            m_framePending = false;
            platform::refuseCompositorShadowOfFrame(static_cast<uint32_t>(m_window.winId()));
        }
        return false;
    }

private:
    QWidget& m_window;
    uint32_t m_marked = 0;
    bool m_framePending = false;
};

} // namespace

void WindowShadow::refuseCompositorShadow(QWidget& window)
{
    new CompositorShadowRefusal(window);
}

bool WindowShadow::available()
{
    return QGuiApplication::platformName() == QLatin1String("xcb")
        && platform::hasCompositingManager();
}

QMargins WindowShadow::margins()
{
    return { kReach, kReach - kOffsetY, kReach, kReach + kOffsetY };
}

void WindowShadow::paint(
    QPainter& painter, const QRect& window, const QRect& shape, double cornerRadius)
{
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(window, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QImage& shadow = m_sprite.image(QSizeF(shape.size()), cornerRadius, kRadius, kOpacity);
    painter.drawImage(
        shape.topLeft() + QPoint(-m_sprite.margin(), kOffsetY - m_sprite.margin()), shadow);
}

QRect WindowShadow::setCast(bool cast, const QRect& geometry)
{
    const QRect shape = geometry.marginsRemoved(castMargins());
    m_cast = cast;
    return shape.marginsAdded(castMargins());
}

} // namespace qv::ui
