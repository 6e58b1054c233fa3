#include "platform/writer/AvioFileOutput.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

namespace {

constexpr int kIOBufferSize = 64 * 1024;

} // namespace

int AvioFileOutput::write(void* opaque, uint8_t* buf, int size)
{
    auto* self = static_cast<AvioFileOutput*>(opaque);
    if (self->lastErrno != 0)
        return AVERROR(self->lastErrno);
    const int64_t at = ::lseek(self->fd, 0, SEEK_CUR);
    int done = 0;
    while (done < size) {
        ssize_t n = ::write(self->fd, buf + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            self->lastErrno = errno;
            self->keepWholeFragments(at);
            return AVERROR(self->lastErrno);
        }
        done += static_cast<int>(n);
    }
    return done;
}

// The muxer marks where each fragment begins (a sync or boundary point) and where its trailer
// begins, which it writes after the last fragment; the data before such a mark is a run of whole
// fragments. The trailer comes in several writes, all marked as trailer: only its first starts it.
int AvioFileOutput::writeMarked(
    void* opaque, uint8_t* buf, int size, AVIODataMarkerType type, int64_t /*time*/)
{
    auto* self = static_cast<AvioFileOutput*>(opaque);
    const bool startsTrailer
        = type == AVIO_DATA_MARKER_TRAILER && self->lastType != AVIO_DATA_MARKER_TRAILER;
    self->lastType = type;
    if (self->lastErrno == 0
        && (type == AVIO_DATA_MARKER_SYNC_POINT || type == AVIO_DATA_MARKER_BOUNDARY_POINT
            || startsTrailer)) {
        const int64_t at = ::lseek(self->fd, 0, SEEK_CUR);
        if (at > 0)
            self->wholeEnd = at;
    }
    return write(opaque, buf, size);
}

void AvioFileOutput::keepWholeFragments(int64_t failedAt)
{
    // Only a failure at the growing end leaves a fragment cut off; the file's header alone is
    // kept too (an empty movie opens, a cut header does not).
    if (wholeEnd > 0 && failedAt >= wholeEnd)
        (void)::ftruncate(fd, static_cast<off_t>(wholeEnd));
}

int64_t AvioFileOutput::seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<AvioFileOutput*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st { };
        return ::fstat(self->fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    off_t r = ::lseek(self->fd, offset, whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : r;
}

bool AvioFileOutput::open(const std::filesystem::path& path)
{
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        lastErrno = errno;
        return false;
    }
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
    io = buffer ? avio_alloc_context(buffer, kIOBufferSize, 1, this, nullptr, &write, &seek)
                : nullptr;
    if (!io) {
        av_free(buffer);
        lastErrno = ENOMEM;
        return false;
    }
    io->write_data_type = &writeMarked;
    return true;
}

void AvioFileOutput::close()
{
    if (io) {
        avio_flush(io);
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace qv::platform
