// The synthetic camera through the real conversion path (YUYV through libswscale, MJPEG through
// libavcodec), and the stream hub that shares one stream per device.

#include "platform/camera/CameraDirectory.h"
#include "platform/camera/CameraError.h"
#include "platform/camera/CameraStreamHub.h"
#include "platform/camera/SyntheticCameraBackend.h"
#include "platform/camera/V4L2CameraBackend.h"
#include "platform/core/HostClock.h"

#include "TestCameras.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>

using namespace qv::platform;
using namespace std::chrono_literals;

namespace {

// How long a loaded machine may take to show what a test waits for; the waits end as soon as
// it shows.
constexpr auto kPatience = 30s;

// Collects delivered frames for a test to look at. Frames may arrive on another thread, so the
// list is read and written under the mutex while a stream runs.
struct Frames {
    std::mutex mutex;
    std::vector<SampleBufferRef> list;
    // The returned handler keeps a bare pointer to this object, so the stream must have stopped,
    // or the viewer have left, before the object goes out of scope.
    CameraSource::FrameHandler handler()
    {
        return [this](const SampleBufferRef& f) {
            std::lock_guard lock(mutex);
            list.push_back(f);
        };
    }
    // Takes the lock itself; calling it while already holding the mutex would deadlock, as
    // std::mutex is not recursive.
    size_t count()
    {
        std::lock_guard lock(mutex);
        return list.size();
    }
};

// B, G, R of one pixel.
std::array<int, 3> pixel(const PixelBuffer& p, int x, int y)
{
    // Pixels are four bytes wide and rows are found through row(), so padding at the end of a row
    // does not matter. The fourth byte is left out.
    const uint8_t* px = p.row(y) + x * 4;
    return { px[0], px[1], px[2] };
}

void expectColour(const PixelBuffer& p, int x, int y, std::array<int, 3> bgr, int tolerance)
{
    auto got = pixel(p, x, y);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[size_t(i)], bgr[size_t(i)], tolerance)
            << "at " << x << "," << y << " channel " << i;
}

// Column where the white bar starts in a frame (-1 when none).
int barColumn(const PixelBuffer& p)
{
    // Scans the middle row from the left. Pure red and pure blue each have two channels near 0, so
    // asking for more than 200 in all three finds only the white bar.
    for (int x = 0; x < p.width(); ++x) {
        auto c = pixel(p, x, p.height() / 2);
        if (c[0] > 200 && c[1] > 200 && c[2] > 200)
            return x;
    }
    return -1;
}

// The text of the CameraError that `f` throws, or why there is none.
std::string cameraErrorOf(const std::function<void()>& f)
{
    // The CameraError handler stands first because the first matching handler wins. Any other
    // standard exception comes back with a prefix, so a test comparing the text fails and shows
    // what was thrown.
    try {
        f();
    } catch (const CameraError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("not a CameraError: ") + e.what();
    }
    return "(no error)";
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

const CameraFormat kSmallYUYV { CameraPixelFormat::yuyv, 0, 64, 48, 30 };

// The camera directory is set through static calls and outlives a single test. Tear-down therefore
// undoes both settings, including the hardware backend that only one test installs, so that no
// test depends on which ran before it.
class CameraStreamTest : public testing::Test {
protected:
    void SetUp() override { CameraDirectory::setSyntheticCameraEnabled(true); }
    void TearDown() override
    {
        CameraDirectory::setSyntheticCameraEnabled(false);
        CameraDirectory::setHardwareBackend(nullptr);
    }
};

} // namespace

TEST_F(CameraStreamTest, SyntheticCameraFramesComeOutAsTheirPictureInBGRA)
{
    for (auto format : { CameraPixelFormat::yuyv, CameraPixelFormat::mjpeg }) {
        SCOPED_TRACE(format == CameraPixelFormat::yuyv ? "YUYV" : "MJPEG");
        auto source
            = CameraDirectory::open(SyntheticCameraBackend::kUniqueID, { format, 0, 320, 240, 60 });
        Frames frames;
        // Read before the start, so that the first frame's stamp has to be later than this.
        auto before = HostClock::now();
        source->start(frames.handler(), {}, {});
        ASSERT_TRUE(qv::test::waitUntil([&] { return frames.count() >= 4; }, kPatience));
        source->stop();
        // Counted only after stop() has returned. At 60 frames a second the 50 ms wait spans about
        // three frame periods, enough for a stream that is still running to show itself.
        size_t atStop = frames.count();
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(frames.count(), atStop) << "no frame after stop()";

        std::lock_guard lock(frames.mutex);
        const auto& first = *frames.list[0]->pixelBuffer();
        EXPECT_EQ(first.width(), 320);
        EXPECT_EQ(first.height(), 240);
        // The bar starts at the left edge in frame 0; sample clear of it.
        const int tol = format == CameraPixelFormat::mjpeg ? 24 : 12;
        // The picture is 320 wide, so columns 100 and 260 lie in different halves. Colours are in
        // B, G, R order, which makes { 0, 0, 255 } red.
        expectColour(first, 100, 120, { 0, 0, 255 }, tol); // red half
        expectColour(first, 260, 120, { 255, 0, 0 }, tol); // blue half
        expectColour(first, 5, 120, { 255, 255, 255 }, tol); // the bar
        // Frame 0 has the bar at column 0 and frame 1 has it at column 8. The match is exact, so
        // losing or repeating a frame at the start would also fail here.
        EXPECT_EQ(barColumn(*frames.list[1]->pixelBuffer()), 8) << "the picture moves";
        // Starts from the time before the start and moves along with each frame; the strict
        // comparison also rejects two frames with the same stamp.
        MediaTime previous = before;
        for (const auto& f : frames.list) {
            EXPECT_TRUE(f->isVideo());
            EXPECT_GT(f->presentationTime(), previous) << "stamped on HostClock, in order";
            previous = f->presentationTime();
        }
    }
}

TEST_F(CameraStreamTest, SyntheticCameraIsListedOnlyWhenAskedFor)
{
    // Asks the directory for its devices on each call, so the same check sees the change once the
    // camera is switched off.
    auto listed = [] {
        for (const auto& d : CameraDirectory::devices())
            if (d.device.uniqueID == SyntheticCameraBackend::kUniqueID)
                return true;
        return false;
    };
    EXPECT_TRUE(listed());
    CameraDirectory::setSyntheticCameraEnabled(false);
    EXPECT_FALSE(listed());
    // Switching the camera off must also block opening it by its id, not merely hide it from the
    // list.
    std::string error = cameraErrorOf(
        [] { CameraDirectory::open(SyntheticCameraBackend::kUniqueID, kSmallYUYV); });
    EXPECT_EQ(error, "No such camera: synthetic:0");
}

TEST_F(CameraStreamTest, HubSharesOneStreamAndClosesItWithTheLastViewer)
{
    CameraStreamHub hub;
    const std::string id = SyntheticCameraBackend::kUniqueID;
    Frames a, b;
    // The two viewers differ in both pixel format and size, so the width in the second answer
    // tells whether the running stream was shared or a new one opened.
    auto va = hub.newViewer(), vb = hub.newViewer();
    std::optional<CameraStreamHub::JoinResult> ra, rb;
    hub.join(va, id, { CameraPixelFormat::yuyv, 0, 160, 120, 60 }, a.handler(), {}, {},
        [&](auto r) { ra = r; });
    // The second viewer asks for another size and gets the stream that is running.
    hub.join(vb, id, { CameraPixelFormat::mjpeg, 0, 640, 480, 30 }, b.handler(), {}, {},
        [&](auto r) { rb = r; });
    // The answers arrive through callbacks that write to ra and rb, so the hub has to be idle
    // before they are read.
    hub.waitUntilIdle();
    ASSERT_TRUE(ra && ra->format && rb && rb->format);
    EXPECT_EQ(rb->format->width, 160);
    EXPECT_EQ(hub.viewerCount(id), 2);
    ASSERT_TRUE(qv::test::waitUntil([&] { return a.count() >= 3 && b.count() >= 3; }, kPatience));
    {
        // Holding both locks is harmless because each frame handler takes only the lock of its own
        // collector.
        std::lock_guard la(a.mutex), lb(b.mutex);
        EXPECT_EQ(a.list[0]->pixelBuffer()->width(), 160);
        EXPECT_EQ(b.list.back()->pixelBuffer()->width(), 160);
    }

    hub.leave(va);
    hub.waitUntilIdle();
    EXPECT_TRUE(hub.isStreaming(id));
    // Both counts are taken once the leave has been carried out. The second viewer must then gain
    // at least three frames, say from 10 to 13, which proves the stream went on while the first
    // viewer's count stood still.
    size_t aAfterLeave = a.count();
    size_t bBefore = b.count();
    ASSERT_TRUE(qv::test::waitUntil([&] { return b.count() > bBefore + 2; }, kPatience));
    EXPECT_EQ(a.count(), aAfterLeave) << "a viewer that left gets nothing more";

    hub.leave(vb);
    hub.waitUntilIdle();
    EXPECT_FALSE(hub.isStreaming(id));
}

TEST_F(CameraStreamTest, LeaveRightAfterJoinLeavesNoCameraRunning)
{
    CameraStreamHub hub;
    const std::string id = SyntheticCameraBackend::kUniqueID;
    // Joining and leaving back to back can catch the camera at different stages of opening.
    // Repeating it on one hub also shows that a round leaves nothing behind for the next.
    for (int i = 0; i < 5; ++i) {
        auto v = hub.newViewer();
        Frames f;
        hub.join(v, id, { CameraPixelFormat::yuyv, 0, 64, 48, 30 }, f.handler(), {});
        hub.leave(v);
        // Must come before the end of the round, where the collector that the frame handler points
        // to is destroyed.
        hub.waitUntilIdle();
        EXPECT_FALSE(hub.isStreaming(id));
        EXPECT_EQ(hub.viewerCount(id), 0);
    }
}

// A stream that dies tells its viewers, and a viewer may join again at once, even from its error
// handler, before the dead stream's clean-up has run: it gets a new stream of the device.
TEST_F(CameraStreamTest, AViewerWhoseStreamDiedJoinsAgainAndGetsFrames)
{
    // Shared with the directory, so the test can still break the streams that the hub opened
    // through it.
    auto cameras = std::make_shared<qv::test::TestCameras>();
    CameraDirectory::setHardwareBackend(cameras);
    CameraStreamHub hub;
    const std::string id = qv::test::TestCameras::kUniqueID;
    Frames frames;
    const auto viewer = hub.newViewer();
    std::mutex mutex;
    std::vector<std::string> errors;
    std::optional<CameraStreamHub::JoinResult> first, again;
    hub.join(
        viewer, id, kSmallYUYV, frames.handler(),
        [&](const std::string& error) {
            {
                // The lock covers only the push and is released before the join below. The join's
                // answer takes the same mutex, and would deadlock if it came on this thread while
                // the lock was held.
                std::lock_guard lock(mutex);
                errors.push_back(error);
            }
            // This time the error handler is empty, so a second failure would not start an endless
            // chain of joins.
            hub.join(viewer, id, kSmallYUYV, frames.handler(), {}, {}, [&](auto result) {
                std::lock_guard lock(mutex);
                again = result;
            });
        },
        {}, [&](auto result) { first = result; });
    hub.waitUntilIdle();
    ASSERT_TRUE(first && first->format) << (first ? first->error : "no answer");
    ASSERT_TRUE(qv::test::waitUntil([&] { return frames.count() >= 2; }, kPatience));

    cameras->breakRunningStreams();
    // Waiting for the hub to be idle would not be enough here: the second join is made from the
    // error handler, and when that runs is not known. The test polls for its answer under the
    // mutex instead.
    ASSERT_TRUE(qv::test::waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return again.has_value();
        },
        kPatience));
    {
        std::lock_guard lock(mutex);
        // Exactly one entry: the viewer is told of the failure once.
        EXPECT_EQ(errors, std::vector<std::string> { qv::test::TestCameras::kStreamError });
        EXPECT_TRUE(again->format) << again->error;
    }
    // Both streams deliver into the same collector, so only frames beyond this count can show that
    // the new one works.
    const size_t before = frames.count();
    ASSERT_TRUE(qv::test::waitUntil([&] { return frames.count() > before + 2; }, kPatience))
        << "the new stream delivers";
    // The dead stream's clean-up must neither remove the viewer that has joined again nor leave it
    // counted twice.
    EXPECT_EQ(hub.viewerCount(id), 1);
    hub.leave(viewer);
    hub.waitUntilIdle();
    EXPECT_FALSE(hub.isStreaming(id));
    EXPECT_EQ(hub.viewerCount(id), 0);
}

TEST_F(CameraStreamTest, MissingOrForeignDevicesAreRefusedWithAReason)
{
    CameraStreamHub hub;
    std::optional<CameraStreamHub::JoinResult> r;
    hub.join(hub.newViewer(), "/dev/video99", { CameraPixelFormat::yuyv, 0, 64, 48, 30 }, {}, {},
        {}, [&](auto result) { r = result; });
    hub.waitUntilIdle();
    ASSERT_TRUE(r);
    // A failed join still answers: the format is empty and the error names the device, so a caller
    // has to test the format before using it.
    EXPECT_FALSE(r->format);
    EXPECT_NE(r->error.find("/dev/video99"), std::string::npos) << r->error;

    qv::test::TempDir dir;
    std::ofstream(dir / "video0") << "not a device";
    V4L2CameraBackend backend(dir.path());
    EXPECT_TRUE(backend.devices().empty()) << "a node that is not a capture device is not a camera";
    EXPECT_EQ(cameraErrorOf([&] { backend.open("/etc/passwd", kSmallYUYV); }),
        "No such camera: /etc/passwd");
    // Opening accepts this node because its name and folder fit; that it is no camera comes out
    // only at start().
    auto notACamera = backend.open((dir / "video0").string(), kSmallYUYV);
    std::string error = cameraErrorOf([&] { notACamera->start({}, {}, {}); });
    // Only the beginning is compared, since what follows the colon is the reason the open failed.
    EXPECT_TRUE(contains(error, "Cannot open camera " + (dir / "video0").string() + ": ")) << error;
    // Stopping must be allowed after a start that failed.
    notACamera->stop();
}

TEST_F(CameraStreamTest, OnlyNumberedVideoNodesOfTheDeviceFolderAreOpened)
{
    // Ids come from stored settings too: anything but the folder's videoN nodes is refused
    // before a file is touched.
    qv::test::TempDir dir;
    qv::test::TempDir elsewhere;
    const char* files[] = { "video0", "video12", "video", "videoX", "video0.bak", "video1a",
        "video-1", "video 1", "vbi0", "Video0" };
    // Every name exists as a file, so a refusal below is due to the name and not to a missing
    // node.
    for (const char* f : files)
        std::ofstream(dir / f) << "node";
    std::ofstream(elsewhere / "video3") << "node";
    V4L2CameraBackend backend(dir.path());
    const std::string folder = dir.path().string();
    struct Case {
        std::string id;
        bool opened;
    };
    // The id is judged as text. The path through ".." leads to the same video0 and is still
    // refused, as is video3, which has a proper name but lies in another folder.
    const Case cases[] = {
        { folder + "/video0", true },
        { folder + "/video12", true },
        { folder + "/video", false },
        { folder + "/videoX", false },
        { folder + "/video0.bak", false },
        { folder + "/video1a", false },
        { folder + "/video-1", false },
        { folder + "/video 1", false },
        { folder + "/vbi0", false },
        { folder + "/Video0", false },
        { folder + "/../" + dir.path().filename().string() + "/video0", false },
        { (elsewhere / "video3").string(), false },
        { "video0", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("id \"" + c.id + "\"");
        std::string error = cameraErrorOf([&] { backend.open(c.id, kSmallYUYV); });
        // "(no error)" means only that a source was made; nothing is started here.
        if (c.opened)
            EXPECT_EQ(error, "(no error)");
        else
            EXPECT_EQ(error, "No such camera: " + c.id);
    }
}

TEST_F(CameraStreamTest, CameraWithoutItsStopSignalRefusesToStart)
{
    // The capture thread is woken for a stop through an eventfd; with no descriptor left for
    // it the start must fail, never leave a thread that no stop can end.
    qv::test::TempDir dir;
    std::ofstream(dir / "video0") << "node";
    V4L2CameraBackend backend(dir.path());
    const std::string id = (dir / "video0").string();
    auto source = backend.open(id, kSmallYUYV);

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup() returns the lowest unused descriptor number, and closing it again frees that number.
    // If 0 to 6 are in use this yields 7, and a limit of 7 allows only 0 to 6.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    // Copying the saved limits leaves the hard limit alone; without privileges, a lowered hard
    // limit could not be raised again for the restore.
    rlimit none = saved;
    none.rlim_cur = rlim_t(lowestFree); // every new descriptor is refused
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    std::string error = cameraErrorOf([&] { source->start({}, {}, {}); });
    // Restored before anything is checked, as the checks and the later tests may need descriptors
    // themselves.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    // The text says "start" where a device that fails to open says "open", so the stop signal is
    // shown to be set up before the device is touched.
    EXPECT_EQ(error, "Cannot start camera " + id + ": " + std::strerror(EMFILE));
    source->stop(); // nothing runs: returns at once
    // With descriptors again the same source gets as far as the device.
    EXPECT_TRUE(
        contains(cameraErrorOf([&] { source->start({}, {}, {}); }), "Cannot open camera " + id));
}
