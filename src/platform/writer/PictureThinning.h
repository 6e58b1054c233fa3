#pragma once
// Which picture a live recording's full video queue lets go when a new one comes: the one whose
// neighbours lie closest together, so the pictures kept stay evenly spread over the time the
// queue covers. A writer held up for half a second then loses every second or third picture of
// that stretch, not the whole stretch after its queue filled; a steady rate below the capture's
// keeps every other picture or so. The newest picture is never let go (a recording ends with its
// last picture), nor one the encoder has taken.
//
// Pure: any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv::platform {

struct PictureThinning {
    // `queued`: the times of the pictures waiting, oldest first, at least one; `taken`: the time
    // of the last picture the encoder took from the queue, if any; `incoming`: the new picture's
    // time, after all of them. Returns the index in `queued` of the picture to let go: the one
    // whose removal leaves the shortest gap between its neighbours (the earliest of equals).
    static std::size_t pictureToDrop(
        const std::vector<int64_t>& queued, std::optional<int64_t> taken, int64_t incoming);
};

} // namespace qv::platform
