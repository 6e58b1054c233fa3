/*
 * Finds the capture nodes in a folder, describes their formats, and turns one node into a stream
 * of converted frames. The backend opens nodes only to query them; a source opens its node again
 * in start, agrees format and buffers with the driver, and leaves the rest to a capture thread.
 * That thread waits on the camera and an eventfd, copies each good frame out, gives the driver its
 * buffer back and then calls the frame handler. stop must end the thread before it unmaps buffers
 * and closes the node, because the thread uses both without a lock.
 */
#include "platform/camera/V4L2CameraBackend.h"

#include "platform/camera/CameraError.h"
#include "platform/camera/CameraFrameConverter.h"
#include "platform/core/HostClock.h"

#include <linux/videodev2.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <string_view>
#include <thread>

namespace qv::platform {

namespace {

// Repeats a call that a signal interrupted, so callers see -1 only for real failures, with errno
// as ioctl set it.
int xioctl(int fd, unsigned long request, void* arg)
{
    int rc;
    do {
        rc = ::ioctl(fd, request, arg);
    } while (rc == -1 && errno == EINTR);
    return rc;
}

// Owns one descriptor, or none when the number is negative. Copying is deleted because two owners
// would close the same number twice, perhaps after it had been reused for another file.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Keeps a refused permission and a camera that is gone or busy apart from other failures. Driver
// calls that fail after the open are reported through it too.
CameraError openError(const std::string& path, int err)
{
    std::string message = "Cannot open camera " + path + ": " + std::strerror(err);
    if (err == EACCES || err == EPERM)
        return CameraError(CameraError::Kind::permissionDenied, message);
    if (err == ENOENT || err == ENODEV || err == ENXIO || err == EBUSY)
        return CameraError(CameraError::Kind::unavailable, message);
    return CameraError(CameraError::Kind::failed, message);
}

// "video" and a number: the only nodes Video4Linux2 names for cameras.
bool isVideoNodeName(const std::string& name)
{
    constexpr std::string_view prefix = "video";
    // A bare "video" must fail here, since all_of over the empty rest would be true. "video10"
    // passes; "video1a" fails below.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(
        name.begin() + prefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Works without opening the device node, so it can name a camera this user may not open. The
// result is empty when the file cannot be read, and devices() then builds a name from the node.
std::string sysfsName(const std::string& node)
{
    std::ifstream f("/sys/class/video4linux/" + node + "/name");
    std::string name;
    std::getline(f, name);
    return name;
}

// Turns frame intervals into rates by swapping the fraction: 1001/30000 s gives about 29.97 frames
// per second. The driver ends the list by failing the call.
std::vector<double> frameRates(int fd, uint32_t fourcc, uint32_t w, uint32_t h)
{
    std::vector<double> rates;
    v4l2_frmivalenum iv {};
    iv.pixel_format = fourcc;
    iv.width = w;
    iv.height = h;
    for (iv.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0; ++iv.index) {
        if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            if (iv.discrete.numerator > 0)
                rates.push_back(double(iv.discrete.denominator) / iv.discrete.numerator);
        } else {
            // Continuous or stepwise: the fastest rate, and 30 when it lies in the range.
            const auto& lo = iv.stepwise.min;
            const auto& hi = iv.stepwise.max;
            // The shortest interval is the highest rate, so min gives the fastest. With min 1/60 s
            // and max 1/5 s the range is 60 down to 5, and the list gets 60 and 30. A zero
            // numerator counts as rate 0 instead of dividing by zero.
            double fastest = lo.numerator ? double(lo.denominator) / lo.numerator : 0;
            double slowest = hi.numerator ? double(hi.denominator) / hi.numerator : 0;
            if (fastest > 0)
                rates.push_back(fastest);
            if (fastest >= 30 && slowest <= 30)
                rates.push_back(30);
            break;
        }
    }
    return rates;
}

// Builds one entry for each combination of format, size and rate. Formats pixelFormatFor does not
// know are listed as unsupported, and open() refuses them.
std::vector<CameraFormat> formatsOf(int fd)
{
    std::vector<CameraFormat> formats;
    v4l2_fmtdesc desc {};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (desc.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
        CameraPixelFormat pf = V4L2CameraBackend::pixelFormatFor(desc.pixelformat);
        v4l2_frmsizeenum size {};
        size.pixel_format = desc.pixelformat;
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        for (size.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                sizes.emplace_back(size.discrete.width, size.discrete.height);
            } else {
                // One answer describes the whole range of sizes, so its two ends are offered and
                // the enumeration stops.
                sizes.emplace_back(size.stepwise.max_width, size.stepwise.max_height);
                sizes.emplace_back(size.stepwise.min_width, size.stepwise.min_height);
                break;
            }
        }
        for (auto [w, h] : sizes)
            for (double rate : frameRates(fd, desc.pixelformat, w, h))
                formats.push_back({ pf, desc.pixelformat, int(w), int(h), rate });
    }
    return formats;
}

// A stream that can be started again after a stop. Format, buffers and converter are set up before
// the thread begins and only read by it afterwards. start and stop take no lock themselves, so
// calls to them must not overlap.
class V4L2CameraSource : public CameraSource {
public:
    V4L2CameraSource(std::string path, const CameraFormat& format)
        : m_path(std::move(path))
        , m_format(format)
    {
    }
    ~V4L2CameraSource() override
    {
        stop();
        unmap();
    }

    const CameraFormat& format() const override { return m_format; }

    void start(FrameHandler frames, ErrorHandler errors, DropHandler drops) override
    {
        // The thread stays joinable even after run has returned on an error, so another start does
        // nothing until stop has joined it.
        if (m_thread.joinable())
            return;
        // The capture thread ends only through this descriptor: without it a stop would wait
        // forever, so no stream starts without it.
        m_wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (m_wake.get() < 0) {
            // Saved first, because building the message could change errno.
            int err = errno;
            throw CameraError(CameraError::Kind::failed,
                "Cannot start camera " + m_path + ": " + std::strerror(err));
        }
        try {
            m_fd.reset(::open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
            if (m_fd.get() < 0)
                throw openError(m_path, errno);
            configure();
            // Must follow configure, which may have changed the size and pixel format.
            m_converter = std::make_unique<CameraFrameConverter>(
                m_format.pixelFormat, m_format.width, m_format.height);
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (xioctl(m_fd.get(), VIDIOC_STREAMON, &type) < 0)
                throw openError(m_path, errno);
            m_thread = std::thread([this, frames = std::move(frames), errors = std::move(errors),
                                       drops = std::move(drops)] {
                pthread_setname_np(pthread_self(), "qv-camera");
                run(frames, errors, drops);
            });
        } catch (...) {
            // A start that failed leaves nothing open, so it can be tried again.
            unmap();
            m_fd.reset();
            m_wake.reset();
            throw;
        }
    }

    // Ends the thread, then the streaming, then the mappings, then the descriptor; a second call
    // finds nothing left to do. It joins the capture thread, so a handler, which runs on that
    // thread, must not call it.
    void stop() override
    {
        if (m_thread.joinable()) {
            uint64_t one = 1;
            // The count written here is never read back. start makes a new eventfd each time, or
            // the next thread would end at once.
            [[maybe_unused]] ssize_t n = ::write(m_wake.get(), &one, sizeof one);
            m_thread.join();
        }
        if (m_fd.get() >= 0) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(m_fd.get(), VIDIOC_STREAMOFF, &type);
            unmap();
            m_fd.reset();
        }
    }

private:
    struct Mapped {
        void* start = MAP_FAILED;
        size_t length = 0;
    };

    // Settles the format before asking for buffers, because their size depends on it. On failure
    // it throws and leaves the clean-up to start.
    void configure()
    {
        int fd = m_fd.get();
        v4l2_format fmt {};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = uint32_t(m_format.width);
        fmt.fmt.pix.height = uint32_t(m_format.height);
        fmt.fmt.pix.pixelformat = m_format.fourcc;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        if (xioctl(fd, VIDIOC_S_FMT, &fmt) < 0)
            throw openError(m_path, errno);
        // The driver may adjust the size; convert what it really sends.
        m_format.width = int(fmt.fmt.pix.width);
        m_format.height = int(fmt.fmt.pix.height);
        // The driver may answer with another pixel format than the one asked for, so the reply is
        // classified again and checked before any buffer is requested.
        m_format.pixelFormat = V4L2CameraBackend::pixelFormatFor(fmt.fmt.pix.pixelformat);
        m_format.fourcc = fmt.fmt.pix.pixelformat;
        // Rows may be padded: 640 YUYV pixels need 1280 bytes, but the driver may use more per
        // row.
        m_bytesPerLine = int(fmt.fmt.pix.bytesperline);
        if (m_format.pixelFormat == CameraPixelFormat::unsupported)
            throw CameraError(
                CameraError::Kind::failed, "Camera " + m_path + " offers no format we can read");

        v4l2_streamparm parm {};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = 1000;
        // The interval is 1000 over the rate in thousandths, rounded, which keeps fractional
        // rates: 29.97 becomes 1000/29970 s.
        parm.parm.capture.timeperframe.denominator = uint32_t(m_format.frameRate * 1000.0 + 0.5);
        xioctl(fd, VIDIOC_S_PARM, &parm); // a camera with a fixed rate refuses; that's fine

        v4l2_requestbuffers req {};
        // Four is only a request. The driver writes back the count it granted, and the loop below
        // follows that.
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd, VIDIOC_REQBUFS, &req) < 0 || req.count < 2)
            throw CameraError(
                CameraError::Kind::failed, "Camera " + m_path + " has no capture buffers");
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer buf {};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (xioctl(fd, VIDIOC_QUERYBUF, &buf) < 0)
                throw openError(m_path, errno);
            Mapped m;
            m.length = buf.length;
            m.start
                = ::mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buf.m.offset);
            if (m.start == MAP_FAILED)
                throw openError(m_path, errno);
            // Added in index order, so m_buffers[i] is the driver's buffer i, and before the queue
            // call, so unmap still finds it if that call fails.
            m_buffers.push_back(m);
            // The driver fills only queued buffers, so each one is handed over before streaming
            // starts.
            if (xioctl(fd, VIDIOC_QBUF, &buf) < 0)
                throw openError(m_path, errno);
        }
    }

    void unmap()
    {
        for (auto& m : m_buffers)
            if (m.start != MAP_FAILED)
                ::munmap(m.start, m.length);
        m_buffers.clear();
    }

    // Body of the capture thread: at most one frame per pass, until stop wakes it or the camera
    // fails. The handlers run here, so a slow one delays the next dequeue and can cost frames.
    void run(const FrameHandler& frames, const ErrorHandler& errors, const DropHandler& drops)
    {
        int fd = m_fd.get();
        uint32_t expectedSequence = 0;
        bool first = true;
        for (;;) {
            pollfd fds[2] = { { fd, POLLIN, 0 }, { m_wake.get(), POLLIN, 0 } };
            int rc = ::poll(fds, 2, 1000);
            if (rc < 0 && errno == EINTR)
                continue;
            // Tested before the camera, so a stop takes effect even while frames keep arriving.
            if (fds[1].revents)
                return;
            if (rc <= 0)
                continue; // no frame this second: a covered lens or a slow camera
            if (fds[0].revents & (POLLERR | POLLHUP)) {
                if (errors)
                    errors("Camera " + m_path + " stopped: " + std::strerror(ENODEV));
                return;
            }
            v4l2_buffer buf {};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            if (xioctl(fd, VIDIOC_DQBUF, &buf) < 0) {
                // The node is non-blocking, so this means no filled buffer is ready yet; go back
                // to waiting.
                if (errno == EAGAIN)
                    continue;
                if (errors)
                    errors("Camera " + m_path + " stopped: " + std::strerror(errno));
                return;
            }
            MediaTime captured = HostClock::now();
            // The driver's time counts only when it is monotonic and not zero; otherwise the time
            // just after the dequeue stands. 12 s and 345678 µs become 12,345,678,000 ns.
            if ((buf.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC
                && (buf.timestamp.tv_sec != 0 || buf.timestamp.tv_usec != 0))
                captured = HostClock::fromNanoseconds(int64_t(buf.timestamp.tv_sec) * 1'000'000'000
                    + int64_t(buf.timestamp.tv_usec) * 1000);
            // The driver drops frames when all its buffers wait for us: the sequence jumps.
            if (!first && buf.sequence > expectedSequence && drops)
                drops(int(std::min<uint32_t>(buf.sequence - expectedSequence, 1'000'000)));
            first = false;
            // After sequence 5 the next expected is 6; if 9 arrives, 3 frames are reported as
            // dropped. The first frame only sets the starting point, since its number need not be
            // 0.
            expectedSequence = buf.sequence + 1;
            // Copy on ingest: the converter writes into our own pooled buffer before the
            // driver's buffer goes back.
            PixelBufferRef pixels;
            // A frame the driver marked as broken leaves pixels empty and is counted as dropped
            // below. bytesused is passed because the length of a JPEG varies from frame to frame.
            if (!(buf.flags & V4L2_BUF_FLAG_ERROR) && buf.index < m_buffers.size())
                pixels
                    = m_converter->convert(static_cast<const uint8_t*>(m_buffers[buf.index].start),
                        buf.bytesused, m_bytesPerLine);
            // Given back before the handler runs, so the driver can refill this buffer while the
            // handler works.
            xioctl(fd, VIDIOC_QBUF, &buf);
            if (!pixels) {
                if (drops)
                    drops(1); // broken in the driver, or a JPEG that does not decode
            } else if (frames) {
                // The duration is nominal, 1/30 s at 30 frames per second. The floor of 1 keeps a
                // rate of 0 from dividing by zero.
                frames(SampleBuffer::video(std::move(pixels), captured,
                    MediaTime::fromSeconds(1.0 / std::max(1.0, m_format.frameRate))));
            }
        }
    }

    std::string m_path;
    CameraFormat m_format;
    int m_bytesPerLine = 0;
    FileDescriptor m_fd;
    FileDescriptor m_wake;
    std::vector<Mapped> m_buffers;
    std::unique_ptr<CameraFrameConverter> m_converter;
    std::thread m_thread;
};

} // namespace

V4L2CameraBackend::V4L2CameraBackend(std::filesystem::path deviceFolder)
    : m_folder(std::move(deviceFolder))
{
}

CameraPixelFormat V4L2CameraBackend::pixelFormatFor(uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return CameraPixelFormat::mjpeg;
    case V4L2_PIX_FMT_YUYV:
        return CameraPixelFormat::yuyv;
    default:
        return CameraPixelFormat::unsupported;
    }
}

// Nodes that cannot be opened are left out, except those refused for lack of permission. A folder
// that cannot be opened gives an empty list.
std::vector<CameraDeviceInfo> V4L2CameraBackend::devices()
{
    std::vector<std::filesystem::path> nodes;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
        std::string name = entry.path().filename().string();
        if (isVideoNodeName(name))
            nodes.push_back(entry.path());
    }
    // /dev/video2 before /dev/video10.
    std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
        auto na = a.filename().string(), nb = b.filename().string();
        return na.size() != nb.size() ? na.size() < nb.size() : na < nb;
    });

    std::vector<CameraDeviceInfo> result;
    for (const auto& node : nodes) {
        CameraDeviceInfo info;
        info.device.uniqueID = node.string();
        info.device.kind = CaptureDeviceKind::camera;
        std::string nodeName = node.filename().string();
        FileDescriptor fd(::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0) {
            if (errno == EACCES || errno == EPERM) {
                std::string name = sysfsName(nodeName);
                info.device.localizedName = name.empty() ? "Camera (" + nodeName + ")" : name;
                info.device.modelID = info.device.localizedName;
                info.accessDenied = true;
                result.push_back(std::move(info));
            }
            continue;
        }
        v4l2_capability cap {};
        if (xioctl(fd.get(), VIDIOC_QUERYCAP, &cap) < 0)
            continue;
        // capabilities covers the whole device, while device_caps describes this node alone, so it
        // is preferred where the driver fills it in.
        uint32_t caps
            = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        // Metadata and output nodes of the same camera are not cameras.
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
            continue;
        info.device.localizedName = reinterpret_cast<const char*>(cap.card);
        if (info.device.localizedName.empty())
            info.device.localizedName = "Camera (" + nodeName + ")";
        info.device.modelID = reinterpret_cast<const char*>(cap.driver);
        info.formats = formatsOf(fd.get());
        result.push_back(std::move(info));
    }
    return result;
}

// Checks the request without opening the node, so a refused permission shows up only in start.
std::unique_ptr<CameraSource> V4L2CameraBackend::open(
    const std::string& uniqueID, const CameraFormat& format)
{
    if (format.pixelFormat == CameraPixelFormat::unsupported)
        throw CameraError(
            CameraError::Kind::failed, "Unsupported camera format: " + format.description());
    // Only a video node of our device folder: the id may come from stored settings.
    std::filesystem::path path(uniqueID);
    // Compares the path as text: with the default folder "/dev/video0" passes, while "/tmp/video0"
    // and "/dev/../dev/video0" are refused.
    if (path.parent_path() != m_folder || !isVideoNodeName(path.filename().string()))
        throw CameraError(CameraError::Kind::unavailable, "No such camera: " + uniqueID);
    if (::access(uniqueID.c_str(), F_OK) != 0)
        throw openError(uniqueID, errno);
    return std::make_unique<V4L2CameraSource>(uniqueID, format);
}

} // namespace qv::platform
