#pragma once
// What the picker models share around their loading: which refresh is current and whether the
// model is gone (work posted back to the main thread checks both there before it touches the
// model), the content they list, and a load made only with the screen-recording permission.
// Thread: the state from any thread; the loads on the model's queue.

#include "platform/core/ShareableContent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::ui {

struct PickerRefreshState {
    std::atomic<uint64_t> generation { 0 };
    std::atomic<bool> closed { false };
    bool isCurrent(uint64_t g) const { return !closed && generation == g; }
};

class PickerRefresh {
public:
    // The windows on screen, desktop windows kept, our own application named for the filters.
    static platform::ShareableContentSnapshot loadOnScreenContent(
        const std::string& ownBundleIdentifier);
    // The displays as the X server has them now.
    static std::vector<platform::ShareableDisplay> loadDisplays();
    // Runs `load` once the screen-recording permission is there. Without it, or when `load`
    // throws, prints `failure`, ": " and the reason, and returns false.
    static bool loadAuthorized(const char* failure, const std::function<void()>& load);
};

} // namespace qv::ui
