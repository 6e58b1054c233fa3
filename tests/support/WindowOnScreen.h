#pragma once
// What the X server shows of a window, for the window tests' screenshots: taken from the server,
// where a part left stale or unpainted shows (QWidget::grab() paints afresh and cannot see it).
// Header-only: for tests that link Qt Widgets.

#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <string>
#include <vector>

namespace qv::test {

// The window's picture as the X server has it.
inline QImage onScreen(const QWidget& window)
{
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Waits until the server shows what the window paints, leaving out `moving` (parts that
// animate, as a busy indicator); saves the server's picture as `name` in the test's output
// folder and returns it, or a null picture when the two never agreed.
inline QImage screenshotOnceShown(
    QWidget& window, const std::string& name, const std::vector<QWidget*>& moving = {})
{
    const auto masked = [&](QImage picture) {
        QPainter painter(&picture);
        for (const QWidget* part : moving)
            painter.fillRect(QRect(part->mapTo(&window, QPoint()), part->size()), Qt::black);
        return picture;
    };
    QImage shown;
    const bool agreed = waitUntil([&] {
        shown = onScreen(window);
        return masked(shown)
            == masked(window.grab().toImage().convertToFormat(QImage::Format_RGB32));
    });
    shown.save(QString::fromStdString(outputFile(name).string()));
    return agreed ? shown : QImage();
}

} // namespace qv::test
