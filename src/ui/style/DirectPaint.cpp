/*
 * Paints a widget straight into a window presenter's buffers on the xcb platform and hands the
 * widget back to Qt if that fails. Each paint makes sure the presenter belongs to the widget's
 * current window, wraps its next buffer in an image, runs the caller's drawing and presents the
 * result. A false return from paint() means nothing was drawn here and the caller has to paint by
 * its usual route.
 */
#include "ui/style/DirectPaint.h"

#include "platform/x11/WindowPresenter.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace qv::ui {
namespace {

// QWidget::redirected() tells a paint into a pixmap (grab(), render()) from one on screen; it is
// protected, so it is named through a class that makes it public.
struct RedirectionProbe : QWidget {
    using QWidget::redirected;
};

} // namespace

bool DirectPaint::isRedirected(const QWidget& widget)
{
    // The using-declaration names QWidget's own member, so this pointer has QWidget's type and
    // works on any widget without a cast.
    const auto redirected = &RedirectionProbe::redirected;
    return (widget.*redirected)(nullptr) != nullptr;
}

bool DirectPaint::paintsIntoBackingStore(const QWidget& widget)
{
    const auto redirected = &RedirectionProbe::redirected;
    const QPaintDevice* device = (widget.*redirected)(nullptr);
    QBackingStore* store = widget.window()->backingStore();
    // Separates Qt's ordinary paint to the window from a grab into some other device, both of
    // which are redirected.
    return device && store && device == store->paintDevice();
}

DirectPaint::DirectPaint(QWidget& widget)
    : m_widget(widget)
    , m_active(QGuiApplication::platformName() == QLatin1String("xcb"))
{
    if (m_active)
        m_widget.setAttribute(Qt::WA_PaintOnScreen);
}

DirectPaint::~DirectPaint() = default;

bool DirectPaint::active() const
{
    return m_active;
}

QPaintEngine* DirectPaint::paintEngine() const
{
    // Widgets with WA_PaintOnScreen must return null here to keep Qt from painting them through
    // its backing store.
    return nullptr;
}

int DirectPaint::waits() const
{
    return m_presenter ? m_presenter->waits() : 0;
}

int DirectPaint::buffersInUse() const
{
    return m_presenter ? m_presenter->buffersInUse() : 0;
}

bool DirectPaint::paint(const std::function<void(QPainter&)>& draw, bool flush)
{
    // A grab needs its content in the grab's own device, so it is left to the caller.
    if (!m_active || isRedirected(m_widget))
        return false;
    const auto window = static_cast<uint32_t>(m_widget.winId());
    // Qt can recreate the native window under a new id, and a presenter for the old one is then
    // replaced.
    if (!m_presenter || m_presenter->window() != window)
        m_presenter = platform::WindowPresenter::create(window);
    const double ratio = m_widget.devicePixelRatioF();
    // Rounded up to cover a partial last pixel: 101 units at 1.5 are 151.5, so 152.
    const int width = int(std::ceil(m_widget.width() * ratio));
    const int height = int(std::ceil(m_widget.height() * ratio));
    if (!m_presenter
        || !drawAndPresent(*m_presenter, m_pictures, width, height, ratio, draw, flush)) {
        // Qt paints it from now on, starting with a paint of the whole widget.
        m_presenter.reset();
        // This paint still returns true; the one update() schedules finds m_active false and goes
        // to the caller.
        m_active = false;
        m_widget.setAttribute(Qt::WA_PaintOnScreen, false);
        m_widget.update();
    }
    return true;
}

bool DirectPaint::drawAndPresent(platform::WindowPresenter& presenter, Pictures& pictures,
    int width, int height, double ratio, const std::function<void(QPainter&)>& draw, bool flush)
{
    const auto buffer = presenter.nextBuffer(width, height);
    if (!buffer.pixels)
        return false;
    const auto format
        = presenter.hasAlpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage& image = pictures.at(buffer.index);
    // The image only wraps the buffer's memory, so it is rebuilt when that memory, its layout or
    // the format changes. constBits() compares without detaching into a copy.
    if (image.constBits() != buffer.pixels || image.width() != buffer.width
        || image.height() != buffer.height || image.bytesPerLine() != buffer.bytesPerLine
        || image.format() != format) {
        image = QImage(buffer.pixels, buffer.width, buffer.height, buffer.bytesPerLine, format);
    }
    image.setDevicePixelRatio(ratio);
    {
        // The scope ends the painter before the buffer is presented.
        QPainter painter(&image);
        draw(painter);
    }
    presenter.present(flush);
    return true;
}

} // namespace qv::ui
