#pragma once
// The layout test of a window as a user meets it: it walks the window's visible widgets and
// reports, one line each, what a person would see as broken:
//  - two sibling widgets that overlap (children are clipped to their parent, so siblings are
//    the only widgets that can lie over each other), unless the pair is allowed by name;
//  - a widget that reaches outside its parent (and so outside the window, or is clipped). The
//    content of a scroll area may be larger than its viewport by as much as the area scrolls,
//    and only in a direction in which it shows its scroll bar;
//  - a label, button or line edit whose text is wider (or a label's text taller) than the room
//    its widget gives it, measured with the widget's own font;
//  - a widget smaller than its minimum size hint (an explicit minimum or maximum size the
//    widget was given stands in for the hint in that direction, as a layout reads it).
// Each line names the widgets by class, object name (or the nearest named ancestor) and text,
// with their geometry in the window's coordinates, so a failure says what is wrong and where.
//
//   EXPECT_EQ(qv::test::WindowLayoutCheck(window).allowOverlap("preview", "cameraPiP").report(),
//       "");
//
// Widgets that are windows of their own (dialogs, popups) are left out with their children.

#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace qv::test {

class WindowLayoutCheck {
public:
    explicit WindowLayoutCheck(const QWidget& window);

    // Two sibling widgets, by object name, that are meant to lie over each other (a picture over
    // the preview, the playhead over the tracks). Either order.
    WindowLayoutCheck& allowOverlap(const QString& first, const QString& second);
    // A widget, by object name, meant to reach past its parent's edge (a playhead's handle
    // centred on the movie's first instant).
    WindowLayoutCheck& allowOutside(const QString& name);

    // What is wrong, one line per fault; empty when the layout holds.
    QStringList problems() const;
    // The problems joined by newlines ("" when there are none), for a test's message.
    std::string report() const;

private:
    void walk(const QWidget& parent, QStringList& out) const;
    bool overlapAllowed(const QWidget& a, const QWidget& b) const;

    const QWidget& m_window;
    std::vector<std::pair<QString, QString>> m_allowed;
    QStringList m_outside;
};

// One widget as the report names it: class, object name or nearest named ancestor, its text,
// and its geometry in the window's coordinates ("QLabel 'Pad' in #padRow [24,610 22x12]").
QString describeWidget(const QWidget& widget, const QWidget& window);

} // namespace qv::test
