#pragma once
// The floating windows' shadow (ui/style/WindowShadow) in a window's own picture, rendered over
// nothing: black, cast downwards, fading out before the margins' corners. The picture is saved
// as `name`.png in the test's output folder and returned, for what the window draws over it.

#include "TestSupport.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace qv::test {

inline QImage expectShadowAround(QWidget& window, const QRect& shape, const std::string& name)
{
    QImage picture(window.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    window.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    picture.save(QString::fromStdString(outputFile(name + ".png").string()));
    const int x = shape.center().x();
    const QColor below = picture.pixelColor(x, shape.bottom() + 4);
    const QColor above = picture.pixelColor(x, shape.top() - 4);
    EXPECT_GT(below.alpha(), 30) << name << ": a shadow under the shape";
    EXPECT_LT(below.red(), 10) << name << ": a black shadow";
    EXPECT_GT(below.alpha(), above.alpha()) << name << ": cast downwards";
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << name << ": the margin's corner is clear";
    return picture;
}

} // namespace qv::test
