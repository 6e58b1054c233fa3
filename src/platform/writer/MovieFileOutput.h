#pragma once
// Records a stream of video frames into one movie file, as a capture device's file output
// does: the file starts at the first frame, the owner hears when writing has begun, and
// finish() closes the file and says whether it is whole. H.264 or HEVC; QuickTime, or MPEG-4
// for a ".mp4" name.
//
// Thread: append() from the frame source's thread; finish() from one other thread, once.

#include "platform/core/SampleBuffer.h"
#include "platform/writer/AssetWriter.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qv::platform {

class MovieFileOutput {
public:
    // Throws AssetWriterError when the file or the encoder can't be set up.
    MovieFileOutput(std::filesystem::path url, int width, int height, int frameRate, bool hevc);
    ~MovieFileOutput();

    // Called once, on the appending thread, when the first frame has gone to the file.
    void setStartedHandler(std::function<void()> handler);
    void append(const SampleBufferRef& frame);
    // Closes the file; the error's text when it is not a whole movie.
    std::optional<std::string> finish();
    const std::filesystem::path& url() const { return m_url; }

private:
    std::filesystem::path m_url;
    std::mutex m_mutex;
    std::unique_ptr<AssetWriter> m_writer;
    int m_input = -1;
    bool m_started = false;
    bool m_finished = false;
    std::function<void()> m_startedHandler;
};

} // namespace qv::platform
