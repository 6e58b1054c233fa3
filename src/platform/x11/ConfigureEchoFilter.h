#pragma once
// Spares Qt the server's echo of a move this process made itself. Each ConfigureNotify of a
// top-level window makes Qt's X11 backend read the window's position and frame again, several
// round trips to the server; for a window that follows the pointer that is most of its cost.
// A window registered here with each place asked for it (in the server's pixels, through Qt or
// past it) has the ConfigureNotify that reports exactly one of those places dropped before Qt
// sees it; any other one (a size or place nobody here asked for) passes as before. Several
// moves may be on their way at once: each report that matches forgets the places asked before
// it, and the latest place stays expected until a later one is.
// Thread: main (Qt's native event filters run there).

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qv::platform {

class ConfigureEchoFilter : public QAbstractNativeEventFilter {
public:
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Geometry&) const = default;
    };

    // The filter of the application, installed on first use; none without an application.
    static ConfigureEchoFilter* instance();

    // `geometry` was asked for `window`: the server's report of it tells Qt nothing.
    void expect(uint32_t window, Geometry geometry);
    // Every report of `window` reaches Qt again.
    void forget(uint32_t window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    static constexpr size_t kPlacesKept = 8;
    // Per window, the places asked for and not yet reported, oldest first.
    std::unordered_map<uint32_t, std::vector<Geometry>> m_expected;
};

} // namespace qv::platform
