#pragma once
// What the user is told after a recording whose camera did not record all of it: its start
// failed, its stream died on the way, or it sent no picture at all. The rest of the recording is
// kept either way; the notice says how far the camera's video reaches and why it ends.
// Thread: any.

#include <optional>
#include <string>

namespace qv {

struct CameraRecordingNotice {
    std::string title;
    std::string message;

    // `failure`: the system's reason the camera stopped feeding its file, none when it did not
    // fail; `cameraSeconds`: how far the kept camera file reaches, none when none was kept.
    // None when the camera recorded throughout.
    static std::optional<CameraRecordingNotice> of(
        const std::optional<std::string>& failure, std::optional<double> cameraSeconds);

    bool operator==(const CameraRecordingNotice&) const = default;
};

} // namespace qv
