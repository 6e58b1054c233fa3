#pragma once
// One stream per camera, shared by everyone who shows or records it (preview, camera head,
// recording): a V4L2 device streams to one client, so the first viewer opens it, later ones
// join, and the last one to leave closes it. The format is the one the first viewer asked for.
//
// Opening, joining, leaving and closing all run in order on one worker ("com.quorvantelis.camera"),
// so a leave that comes right after a join always finds the join done and never leaves a camera
// running with no viewer. Frames, and the count of frames the camera dropped, fan out on the
// camera's capture thread; after a viewer's leave has run, none of its handlers is called again.
//
// Thread: any thread calls; completions run on the worker.

#include "platform/camera/CameraFormat.h"
#include "platform/camera/CameraSource.h"
#include "platform/core/SerialQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qv::platform {

class CameraStreamHub {
public:
    using ViewerID = uint64_t;
    struct JoinResult {
        std::optional<CameraFormat> format; // set when the viewer receives frames
        std::string error; // why not, otherwise
        bool permissionDenied = false;
    };

    static CameraStreamHub& shared();

    CameraStreamHub();
    ~CameraStreamHub();

    ViewerID newViewer();

    void join(ViewerID viewer, const std::string& deviceID, const CameraFormat& format,
        CameraSource::FrameHandler frames, CameraSource::ErrorHandler errors,
        CameraSource::DropHandler drops = {}, std::function<void(const JoinResult&)> done = {});
    void leave(ViewerID viewer, std::function<void()> done = {});

    // Waits until everything asked of the worker so far has run (tests, shutdown).
    void waitUntilIdle();
    bool isStreaming(const std::string& deviceID) const;
    int viewerCount(const std::string& deviceID) const;

private:
    struct Stream;
    struct Viewer {
        CameraSource::FrameHandler frames;
        CameraSource::ErrorHandler errors;
        CameraSource::DropHandler drops;
    };

    void closeIfUnused(const std::string& deviceID);

    std::atomic<ViewerID> m_nextViewer { 1 };
    // Streams are created and destroyed only on the worker; their viewer lists change under
    // each stream's own mutex (held while frames fan out).
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Stream>> m_streams;
    std::map<ViewerID, std::string> m_viewerDevice;
    SerialQueue m_worker;
};

} // namespace qv::platform
