/*
 * Shares one open camera among several viewers. Joins and leaves are queued on a worker, which
 * opens a source for the first viewer, adds later ones to the stream's map, and stops the source
 * when that map is empty or the source has failed. Frames, drops and errors arrive from the source
 * and go to each viewer under the stream's mutex. The hub's own mutex guards the two lookup maps;
 * where both are held, the hub's is taken first.
 */
#include "platform/camera/CameraStreamHub.h"

#include "platform/camera/CameraDirectory.h"
#include "platform/camera/CameraError.h"

#include <atomic>

namespace qv::platform {

struct CameraStreamHub::Stream {
    std::unique_ptr<CameraSource> source;
    std::mutex mutex; // guards viewers; held while a frame fans out
    std::map<ViewerID, Viewer> viewers;
    std::atomic<bool> failed = false; // set on the capture thread, read on the worker
};

CameraStreamHub& CameraStreamHub::shared()
{
    static CameraStreamHub hub;
    return hub;
}

CameraStreamHub::CameraStreamHub()
    : m_worker("com.quorvantelis.camera")
{
}

CameraStreamHub::~CameraStreamHub()
{
    m_worker.sync([this] {
        std::map<std::string, std::shared_ptr<Stream>> streams;
        {
            // The streams leave the map under the lock but are stopped without it, because stop()
            // joins a capture thread whose handler may be asking for isStreaming or viewerCount.
            std::lock_guard lock(m_mutex);
            streams.swap(m_streams);
        }
        for (auto& [id, s] : streams)
            s->source->stop();
    });
}

CameraStreamHub::ViewerID CameraStreamHub::newViewer()
{
    return m_nextViewer++;
}

void CameraStreamHub::join(ViewerID viewer, const std::string& deviceID, const CameraFormat& format,
    CameraSource::FrameHandler frames, CameraSource::ErrorHandler errors,
    CameraSource::DropHandler drops, std::function<void(const JoinResult&)> done)
{
    m_worker.async([=, this, frames = std::move(frames), errors = std::move(errors),
                       drops = std::move(drops), done = std::move(done)] {
        JoinResult result;
        std::shared_ptr<Stream> stream;
        // A viewer whose stream failed watches nothing any more, though the failure's clean-up
        // may still be queued behind this join.
        std::string failedDevice;
        {
            std::lock_guard lock(m_mutex);
            if (const auto watched = m_viewerDevice.find(viewer); watched != m_viewerDevice.end()) {
                const auto s = m_streams.find(watched->second);
                if (s != m_streams.end() && !s->second->failed) {
                    result.error = "This viewer already watches a camera";
                    if (done)
                        done(result);
                    return;
                }
                failedDevice = watched->second;
            }
        }
        if (!failedDevice.empty()) {
            // closeIfUnused locks m_mutex itself, and that mutex is not recursive, so the call
            // sits between two locked blocks. The erase below does nothing if the entry has
            // already gone.
            closeIfUnused(failedDevice);
            std::lock_guard lock(m_mutex);
            m_viewerDevice.erase(viewer);
        }
        {
            std::lock_guard lock(m_mutex);
            auto it = m_streams.find(deviceID);
            // A failed stream can stay in the map until its clean-up runs; a new viewer must not
            // be added to it.
            if (it != m_streams.end() && !it->second->failed)
                stream = it->second;
        }
        if (!stream) {
            closeIfUnused(deviceID); // a stream that failed on its own
            stream = std::make_shared<Stream>();
            try {
                stream->source = CameraDirectory::open(deviceID, format);
                // The handlers hold a plain pointer, since a shared_ptr would make a cycle
                // wherever the source keeps its handlers. closeIfUnused holds a reference until
                // stop() has joined the capture thread, so the pointer stays valid for them.
                Stream* raw = stream.get();
                stream->source->start(
                    [raw](const SampleBufferRef& frame) {
                        std::lock_guard lock(raw->mutex);
                        for (auto& [id, v] : raw->viewers)
                            if (v.frames)
                                v.frames(frame);
                    },
                    [this, raw, deviceID](const std::string& message) {
                        {
                            std::lock_guard lock(raw->mutex);
                            // Set before the viewers hear of it, so a viewer that joins again from
                            // its error handler gets a fresh stream instead of the refusal for
                            // already watching.
                            raw->failed = true;
                            for (auto& [id, v] : raw->viewers)
                                if (v.errors)
                                    v.errors(message);
                        }
                        // Join the dead capture thread from the worker, not from itself.
                        m_worker.async([this, deviceID] { closeIfUnused(deviceID); });
                    },
                    [raw](int count) {
                        std::lock_guard lock(raw->mutex);
                        for (auto& [id, v] : raw->viewers)
                            if (v.drops)
                                v.drops(count);
                    });
            } catch (const CameraError& e) {
                // Neither map has been touched yet, so nothing needs undoing and the viewer may
                // join again.
                result.error = e.what();
                result.permissionDenied = e.kind() == CameraError::Kind::permissionDenied;
                if (done)
                    done(result);
                return;
            }
            std::lock_guard lock(m_mutex);
            m_streams[deviceID] = stream;
        }
        {
            std::lock_guard lock(stream->mutex);
            // The source is already running here, so frames that came in earlier reached only the
            // viewers present then.
            stream->viewers[viewer] = Viewer { frames, errors, drops };
        }
        {
            std::lock_guard lock(m_mutex);
            m_viewerDevice[viewer] = deviceID;
        }
        // Reports the format the stream runs in, not the one asked for: if the first viewer opened
        // 640x480, a second asking for 320x240 is told 640x480.
        result.format = stream->source->format();
        if (done)
            done(result);
    });
}

void CameraStreamHub::leave(ViewerID viewer, std::function<void()> done)
{
    m_worker.async([this, viewer, done = std::move(done)] {
        std::string deviceID;
        std::shared_ptr<Stream> stream;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_viewerDevice.find(viewer);
            if (it != m_viewerDevice.end()) {
                deviceID = it->second;
                m_viewerDevice.erase(it);
                auto s = m_streams.find(deviceID);
                if (s != m_streams.end())
                    stream = s->second;
            }
        }
        if (stream) {
            // A fan-out holds this mutex, so the erase waits for handlers in progress. A handler
            // that waited for the worker in turn could therefore deadlock.
            std::lock_guard lock(stream->mutex);
            stream->viewers.erase(viewer);
        }
        if (!deviceID.empty())
            closeIfUnused(deviceID);
        if (done)
            done();
    });
}

void CameraStreamHub::closeIfUnused(const std::string& deviceID)
{
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_streams.find(deviceID);
        if (it == m_streams.end())
            return;
        bool unused;
        {
            std::lock_guard streamLock(it->second->mutex);
            // A clean-up queued for a failed stream may find a newer one under the same id; that
            // one has viewers and has not failed, so it stays open.
            unused = it->second->viewers.empty() || it->second->failed;
        }
        if (!unused)
            return;
        stream = it->second;
        m_streams.erase(it);
        // Viewers of a failed stream may never call leave, so their entries go here; otherwise
        // viewerCount would go on counting them.
        if (stream->failed)
            for (auto v = m_viewerDevice.begin(); v != m_viewerDevice.end();)
                v = v->second == deviceID ? m_viewerDevice.erase(v) : std::next(v);
    }
    // Runs with both locks released: stop() joins the capture thread, which may be waiting for the
    // stream's mutex to deliver a last frame.
    stream->source->stop();
}

void CameraStreamHub::waitUntilIdle()
{
    m_worker.sync([] {});
}

bool CameraStreamHub::isStreaming(const std::string& deviceID) const
{
    std::lock_guard lock(m_mutex);
    return m_streams.count(deviceID) > 0;
}

int CameraStreamHub::viewerCount(const std::string& deviceID) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (auto& [viewer, device] : m_viewerDevice)
        n += device == deviceID ? 1 : 0;
    return n;
}

} // namespace qv::platform
