#pragma once
// Spares Qt the server's echo of a move it made itself. Each ConfigureNotify of a top-level
// window makes Qt's X11 backend read the window's position and frame again, several round trips
// to the server; for a window that follows the pointer that is most of its cost. A window
// registered here with the geometry Qt already holds (in the server's pixels) has the
// ConfigureNotify that reports exactly that geometry dropped before Qt sees it; any other one
// (a size or place Qt does not know) passes as before.
// Thread: main (Qt's native event filters run there).

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <unordered_map>

namespace qv::platform {

class ConfigureEchoFilter : public QAbstractNativeEventFilter {
public:
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Geometry&) const = default;
    };

    // The filter of the application, installed on first use; none without an application.
    static ConfigureEchoFilter* instance();

    // `window` now holds `geometry` in Qt: the server's report of it tells Qt nothing.
    void expect(uint32_t window, Geometry geometry);
    // Every report of `window` reaches Qt again.
    void forget(uint32_t window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::unordered_map<uint32_t, Geometry> m_expected;
};

} // namespace qv::platform
