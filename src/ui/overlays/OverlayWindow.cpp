#include "ui/overlays/OverlayWindow.h"

#include "ui/overlays/OverlayGeometry.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace qv::ui {
namespace {

QRect primaryFrame()
{
    auto* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

OverlayWindow::OverlayWindow(
    const QString& title, const platform::Rect& frame, int level, bool shaped)
    : QWidget(nullptr,
        Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint
            | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus
            | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
    , m_level(level)
    , m_shaped(shaped)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_animation.setInterval(16);
    connect(&m_animation, &QTimer::timeout, this, [this] { tick(); });
    setFrame(frame);
}

void OverlayWindow::setContent(std::unique_ptr<OverlayView> view)
{
    m_view = std::move(view);
    m_clock.start();
    if (m_view && m_view->isAnimatingAt(0))
        m_animation.start();
    else
        m_animation.stop();
    reshape();
    update();
}

double OverlayWindow::contentSeconds() const
{
    return m_clock.isValid() ? m_clock.nsecsElapsed() / 1e9 : 0.0;
}

void OverlayWindow::setFrame(const platform::Rect& frame)
{
    const bool resized = frame.size() != m_frame.size();
    m_frame = frame;
    setGeometry(OverlayGeometry::toScreen(frame, primaryFrame()).toRect());
    if (resized)
        reshape();
}

QImage OverlayWindow::render() const
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (m_view) {
        QPainter painter(&image);
        m_view->paint(painter, QRectF(rect()), contentSeconds());
    }
    return image;
}

void OverlayWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_view)
        m_view->paint(painter, QRectF(rect()), contentSeconds());
}

void OverlayWindow::reshape()
{
    if (!m_shaped)
        return;
    // Every pixel the view touches, however faint, belongs to the window.
    const QImage picture = render();
    QImage bits(picture.size(), QImage::Format_MonoLSB);
    bits.setColor(0, QColor(Qt::color0).rgb());
    bits.setColor(1, QColor(Qt::color1).rgb());
    bits.fill(0);
    bool any = false;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(line[x]) != 0) {
                bits.setPixel(x, y, 1);
                any = true;
            }
    }
    // An empty region would clear the shape and show the whole square: shape it to a point
    // outside instead.
    setMask(any ? QRegion(QBitmap::fromImage(bits)) : QRegion(-1, -1, 1, 1));
}

void OverlayWindow::tick()
{
    if (!m_view || !m_view->isAnimatingAt(contentSeconds()))
        m_animation.stop();
    reshape();
    update();
}

} // namespace qv::ui
