#pragma once
// The live cursor overlay's three windows, as CursorOverlayController drives them: the pointer
// window ("Mouse Pointer": the highlight, or the drawn cursor), the magnifier ("Screen
// Magnifier") and the click ripple ("Ripple Effect"). Each is made on first use and then only
// shown and hidden; every update gives it a newly built view. The pointer and ripple windows
// stay above the magnifier, as the desktop's screen-saver level stays above its floating one,
// and the magnifier stays beneath the recording panel, whose level lies between the two.
// The windows follow moves and drags about once a refresh of the primary screen: an update
// comes at least three quarters of a refresh after the last one (the quarter allows for the
// events' uneven arrival, so a pointer moved at the screen's rate is never held back). A move
// that comes sooner waits for its turn, and the latest one waiting wins. Presses, releases,
// scrolls and changes of the settings show at once.
// Thread: main.

#include "recording/CursorOverlayWindows.h"
#include "ui/overlays/MagnifierCapture.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

namespace qv::ui {

class OverlayWindow;

class CursorOverlayWindowSet : public CursorOverlayWindows {
public:
    static constexpr double kHighlightSide = 70;
    static constexpr double kRippleSide = 200;
    static constexpr double kRippleSeconds = 0.6;

    // `shaped`: shape the windows to what they draw; by default when the X server runs no
    // compositing manager.
    explicit CursorOverlayWindowSet(std::optional<bool> shaped = std::nullopt);
    ~CursorOverlayWindowSet() override;

    void setHighlightVisible(bool visible) override;
    void setMagnifierVisible(bool visible) override;
    void configureCustomCursor(std::optional<CursorStyle> style, double size, bool enabled,
        bool scaleAnimation, bool rippleEffect, std::optional<CodableColor> rippleColor) override;
    void setGlobalOrigin(const platform::GlobalOrigin& origin) override;
    void monitoringStarted() override;
    void monitoringStopped() override;
    void mouseEvent(MouseEventType type, platform::Point position, bool isAnimating) override;
    void clickAccepted(platform::Point position, ClickType type) override;
    void setOverlaysHidden(bool hidden) override;

    // The windows, made on first use.
    OverlayWindow& pointerWindow();
    OverlayWindow& magnifierWindow();
    OverlayWindow& rippleWindow();
    // The magnifier's screen reads (tests and the benchmark count them).
    const MagnifierCapture& magnifierCapture() const { return m_capture; }

private:
    struct Update {
        MouseEventType type;
        platform::Point position;
        bool isAnimating;
    };
    void apply(const Update& update);
    void applyPendingMove();
    // The settings changed: the next event shows at once.
    void settingsChanged();
    void updateMousePointer(
        std::optional<MouseEventType> type, platform::Point position, bool isAnimating);
    void updateMagnifier(MouseEventType type, platform::Point position);
    void showMagnifier(QImage picture, platform::Point position);
    void hideMagnifier();
    // Moves `window` to `frame` and brings it to the front of its level.
    void place(OverlayWindow& window, const platform::Rect& frame);
    void orderFront(OverlayWindow& window);
    // The display positions are measured from, in the server's pixels: the one the monitor
    // names, else Qt's primary screen.
    QRect originFrame() const;
    // The scale of the screen under `position`: the windows' sides are points, their frames
    // (as the positions) the server's pixels.
    double pixelsPerPoint(platform::Point position) const;
    OverlayWindow& window(std::unique_ptr<OverlayWindow>& slot, const char* title,
        const platform::Rect& frame, int level);

    bool m_shaped;
    std::optional<QRect> m_origin;
    bool m_highlightEnabled = false;
    bool m_magnifierEnabled = false;
    bool m_hidden = false;
    bool m_magnifierWindowsMade = false;
    std::optional<CursorStyle> m_customCursorStyle;
    double m_customCursorSize = 24.0;
    bool m_useCustomCursor = false;
    bool m_enableScaleAnimation = true;
    bool m_enableRippleEffect = true;
    CodableColor m_rippleColor = kDefaultRippleColor;
    uint64_t m_rippleGeneration = 0;
    std::optional<Update> m_pendingMove;
    // Since the last update; invalid when the next one shows at once.
    QElapsedTimer m_sinceUpdate;
    QTimer m_moveTimer;
    MouseEventType m_magnifierEvent = MouseEventType::mouseMoved;
    // Deferred steps run only while this lives.
    QObject m_context;
    std::unique_ptr<OverlayWindow> m_pointer;
    std::unique_ptr<OverlayWindow> m_magnifier;
    std::unique_ptr<OverlayWindow> m_ripple;
    // Last: its worker stops before the windows it delivers to go.
    MagnifierCapture m_capture;
};

} // namespace qv::ui
