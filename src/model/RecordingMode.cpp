/*
 * Builds the recording modes and compares them. Each factory wraps its argument in the alternative
 * for its kind, and that alternative then decides the display name and which comparison applies.
 * Equality looks at the kind first and then at the payload, using sameAs() for displays, windows,
 * applications and devices.
 */
#include "model/RecordingMode.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Rectangles are equal when they cover the same area: a negative width or height describes the
// same rectangle as its mirrored positive form.
bool sameRect(const platform::Rect& a, const platform::Rect& b)
{
    // Comparing the lower corner and the absolute size ignores the direction of a drag: x 100 with
    // width -50 and x 50 with width 50 both span 50 to 100. The comparison is exact, without
    // tolerance.
    return a.minX() == b.minX() && a.minY() == b.minY() && std::abs(a.width) == std::abs(b.width)
        && std::abs(a.height) == std::abs(b.height);
}

// Lists match only with equal length and the same order: A, B differs from B, A, and two empty
// lists are equal. Passing both end iterators lets std::equal handle different lengths without
// reading past the shorter list.
template <class T, class Same>
bool sameList(const std::vector<T>& a, const std::vector<T>& b, Same same)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

} // namespace

RecordingMode RecordingMode::screen(platform::ShareableDisplay display)
{
    // The braces name the alternative explicitly, and the result converts to a RecordingMode on
    // return. The other factories work the same way.
    return Value { Screen { std::move(display) } };
}

RecordingMode RecordingMode::screenArea(platform::ShareableDisplay display, platform::Rect rect)
{
    return Value { ScreenArea { std::move(display), rect } };
}

RecordingMode RecordingMode::window(platform::ShareableWindow window)
{
    return Value { Window { std::move(window) } };
}

RecordingMode RecordingMode::windows(std::vector<platform::ShareableWindow> windows)
{
    return Value { Windows { std::move(windows) } };
}

RecordingMode RecordingMode::application(std::vector<platform::ShareableApplication> apps)
{
    return Value { Application { std::move(apps) } };
}

RecordingMode RecordingMode::systemAudio()
{
    return Value { SystemAudio {} };
}

RecordingMode RecordingMode::iOSDevice(platform::CaptureDevice device)
{
    return Value { IOSDevice { std::move(device) } };
}

// The names are string literals, so the returned view stays valid after the mode is gone.
std::string_view RecordingMode::displayName() const
{
    switch (kind()) {
    case Kind::screen:
        return "Screen Recording";
    case Kind::screenArea:
        return "Area Recording";
    case Kind::window:
        return "Window Recording";
    case Kind::windows:
        return "Multi-Window Recording";
    case Kind::application:
        return "Application Recording";
    case Kind::systemAudio:
        return "Audio Recording";
    case Kind::iOSDevice:
        return "iOS Device Recording";
    }
    return {};
}

bool operator==(const RecordingMode& a, const RecordingMode& b)
{
    // Must come first: the cases below dereference as<>() on both sides, which relies on b holding
    // the same alternative as a.
    if (a.kind() != b.kind())
        return false;
    using M = RecordingMode;
    switch (a.kind()) {
    case M::Kind::screen:
        return a.as<M::Screen>()->display.sameAs(b.as<M::Screen>()->display);
    case M::Kind::screenArea: {
        const auto& x = *a.as<M::ScreenArea>();
        const auto& y = *b.as<M::ScreenArea>();
        // The same area on another display is a different mode, so both parts have to match.
        return x.display.sameAs(y.display) && sameRect(x.rect, y.rect);
    }
    case M::Kind::window:
        return a.as<M::Window>()->window.sameAs(b.as<M::Window>()->window);
    case M::Kind::windows:
        // Selecting the same windows in another order gives an unequal mode.
        return sameList(a.as<M::Windows>()->windows, b.as<M::Windows>()->windows,
            [](const auto& x, const auto& y) { return x.sameAs(y); });
    case M::Kind::application:
        return sameList(a.as<M::Application>()->apps, b.as<M::Application>()->apps,
            [](const auto& x, const auto& y) { return x.sameAs(y); });
    case M::Kind::systemAudio:
        // This kind carries no payload, so equal kinds are enough.
        return true;
    case M::Kind::iOSDevice:
        return a.as<M::IOSDevice>()->device.sameAs(b.as<M::IOSDevice>()->device);
    }
    return false;
}

} // namespace qv
