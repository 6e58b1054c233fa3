#pragma once
// Opens the trimmer window on a recorded movie after a recording, when the user asked for it
// ("trimAfterRecord"). The windows install an implementation (RecordingWindows).
// Thread: main.

#include <filesystem>

namespace qv {

class TrimmerWindows {
public:
    virtual ~TrimmerWindows() = default;
    // Refuses a missing file or one of another type itself; brings an open trimmer of the same
    // movie to the front.
    virtual void openTrimmer(const std::filesystem::path& movie) = 0;
};

} // namespace qv
