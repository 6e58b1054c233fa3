#pragma once
// Opens trimmer windows, one per movie location (compared as given), and keeps track of them
// until each closes: "Video Trimmer - <file name>", 1200 × 750, centred. A second open of the
// same location brings its window to the front. A missing file ("Video file not found: ") or
// one that is no movie by its extension ("Unsupported video format: ") opens nothing and says so
// on the console. Also the setting "trimAfterRecord" that asks for a trimmer after a recording.
// Thread: main.

#include "recording/TrimmerWindows.h"

#include <QPointer>

#include <filesystem>
#include <map>
#include <memory>

namespace qv::ui {

class VideoTrimmerView;

class VideoTrimmerManager final : public TrimmerWindows {
public:
    static VideoTrimmerManager& shared();
    // The same instance, for the coordinator's windows.
    static std::shared_ptr<VideoTrimmerManager> sharedPointer();

    void openTrimmer(const std::filesystem::path& movie) override;
    bool isTrimmerOpen(const std::filesystem::path& movie) const;
    VideoTrimmerView* trimmer(const std::filesystem::path& movie) const;
    void closeTrimmer(const std::filesystem::path& movie);
    // Asks every window to close; one with work to lose asks its user first and may stay.
    void closeAllTrimmers();
    // Closes every window at once, asking nothing (the session is ending).
    void discardAllTrimmers();
    std::size_t openCount() const { return m_openTrimmers.size(); }

    static bool trimAfterRecord();
    static void setTrimAfterRecord(bool value);

private:
    std::map<std::filesystem::path, QPointer<VideoTrimmerView>> m_openTrimmers;
};

} // namespace qv::ui
