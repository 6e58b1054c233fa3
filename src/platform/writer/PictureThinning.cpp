#include "platform/writer/PictureThinning.h"

namespace qv::platform {

std::size_t PictureThinning::pictureToDrop(
    const std::vector<int64_t>& queued, std::optional<int64_t> taken, int64_t incoming)
{
    std::size_t best = 0;
    int64_t shortest = INT64_MAX;
    for (std::size_t i = 0; i < queued.size(); ++i) {
        // Nothing before the oldest yet: letting it go would open the recording later, so it
        // goes only when it is the one picture waiting.
        const std::optional<int64_t> before = i > 0 ? std::optional(queued[i - 1]) : taken;
        const int64_t after = i + 1 < queued.size() ? queued[i + 1] : incoming;
        const int64_t gap = before ? after - *before : INT64_MAX;
        if (gap < shortest) {
            shortest = gap;
            best = i;
        }
    }
    return best;
}

} // namespace qv::platform
