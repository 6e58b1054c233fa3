#pragma once
// The movie writer's file output: our own AVIO over a file descriptor created exclusively (a
// movie never overwrites a file), keeping the errno of a failed write so that the error
// carries the system's message. A write that fails (a full disk, a file-size limit) cuts the
// file back to the end of its last whole fragment (the trailer's start, when it fails there)
// and refuses every later write: a fragment cut off in its header made the whole movie
// unreadable. Thread: the writer's encoding thread, one
// at a time.

#include "platform/ffmpeg/FFmpegHandles.h"

#include <filesystem>

namespace qv::platform {

struct AvioFileOutput {
    int fd = -1;
    int lastErrno = 0;
    // Where the last fragment the muxer began, or its trailer, starts: everything before it is
    // whole.
    int64_t wholeEnd = 0;
    AVIODataMarkerType lastType = AVIO_DATA_MARKER_UNKNOWN; // of the latest write
    AVIOContext* io = nullptr;

    AvioFileOutput() = default;
    AvioFileOutput(const AvioFileOutput&) = delete;
    AvioFileOutput& operator=(const AvioFileOutput&) = delete;
    ~AvioFileOutput() { close(); }

    // Creates the file; false with lastErrno set when it exists or cannot be made.
    bool open(const std::filesystem::path& path);
    // Flushes what AVIO holds and closes the file; again does nothing.
    void close();

private:
    static int write(void* opaque, uint8_t* buf, int size);
    static int writeMarked(
        void* opaque, uint8_t* buf, int size, AVIODataMarkerType type, int64_t time);
    void keepWholeFragments(int64_t failedAt);
    static int64_t seek(void* opaque, int64_t offset, int whence);
};

} // namespace qv::platform
