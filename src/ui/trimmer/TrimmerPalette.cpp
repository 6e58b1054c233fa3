/*
 * Derives a light and a dark palette from a few base colours each, using one shared mapping to
 * palette roles. Both appearances thus get the same derived shades, highlight and disabled
 * treatment, and differ only in the colours passed in.
 */
#include "ui/trimmer/TrimmerPalette.h"

namespace qv::ui::trimmerPalette {
namespace {

// All six parameters are colours, so a swapped pair still compiles; callers must keep the order
// window, base, text, button, mid, secondary.
QPalette make(QColor window, QColor base, QColor text, QColor button, QColor mid, QColor secondary)
{
    QPalette p;
    // Active and inactive get equal colours, so the window looks the same when it loses focus.
    for (auto group : { QPalette::Active, QPalette::Inactive }) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        // A factor of 104 divides the brightness by 1.04: the light palette's white base, 255,
        // becomes about 245.
        p.setColor(group, QPalette::AlternateBase, base.darker(104));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Mid, mid);
        p.setColor(group, QPalette::Midlight, mid.lighter(115));
        p.setColor(group, QPalette::Dark, mid.darker(130));
        p.setColor(group, QPalette::Light, button.lighter(110));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
        p.setColor(group, QPalette::PlaceholderText, secondary);
        p.setColor(group, QPalette::Highlight, QColor::fromRgbF(0.04f, 0.52f, 1.0f));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
    }
    // Disabled text is the normal text colour at 35% opacity, so it fades towards whatever lies
    // behind it in both appearances. Placeholder text uses it too, in place of the secondary
    // colour.
    QColor disabled = text;
    disabled.setAlphaF(0.35f);
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    p.setColor(QPalette::Disabled, QPalette::Mid, mid);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, disabled);
    // The same blue as the enabled highlight, at 40% opacity.
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor::fromRgbF(0.04f, 0.52f, 1.0f, 0.4f));
    return p;
}

} // namespace

QPalette light()
{
    return make(QColor(236, 236, 238), QColor(255, 255, 255), QColor(29, 29, 31),
        QColor(250, 250, 252), QColor(199, 199, 204), QColor(128, 128, 133));
}

QPalette dark()
{
    // Here the base is lighter than the window, 44 against 30, so input areas still stand out from
    // the background.
    return make(QColor(30, 30, 32), QColor(44, 44, 46), QColor(242, 242, 247), QColor(58, 58, 60),
        QColor(72, 72, 74), QColor(152, 152, 157));
}

} // namespace qv::ui::trimmerPalette
