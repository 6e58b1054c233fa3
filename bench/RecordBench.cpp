// One whole recording through RecordingCoordinator on the running X server, as the windows
// would run it but without any window:
//
//   record_bench --seconds S [--mode display|area:X,Y,W,H|window:XID[,XID...]] [--fps F]
//                [--codec h264|h265] [--mic SOURCE] [--system-audio] [--click-zoom]
//                [--pause-at T --resume-at T] [--output DIR] [--animate] [--busy-cores N]
//
// --animate shows a 960×540 window at (0, 0) during both runs, drawn by a second process (this
// program run again as `record_bench --draw-animation FPS`, which draws until its standard
// input closes): the recorder leaves its own process's windows out of a display recording.
// The window takes a new colour four times a frame, each far from the one before, so every
// recorded frame shows another. The window is up before the recording starts, so the rule
// holds from the first frame on: the recording's part that shows the window is decoded, and
// the bench fails (exit status 1) when more than 10 % of its consecutive frames are alike (a
// still screen makes them all alike; on a machine loaded far beyond its cores the animation
// process itself is held up for tens of milliseconds now and then, which repeated 5 % of the
// frames at a load of 34 on 8 cores).
// --busy-cores N keeps N processes spinning on the processor, in a session of their own, from
// before the recording until after the reference run, as a compile beside the recorder would:
// the figures of both sides are then taken beside N busy cores (besides whatever else the
// machine runs; the load average is printed with them). Where the kernel shares the processor
// among sessions (autogroup), run the bench in a session of its own too (setsid), away from
// a build started in the same terminal.
// It leaves the recording and its metadata file in DIR (the current folder by default). For a
// display or area it then records the same area for as long with ffmpeg's x11grab and the same
// codec (libx264 with the writer's preset, or libx265 ultrafast; at the recording's bit rate and
// key-frame interval) and prints that run's figures on a line of their own:
//   ffmpeg x11grab + ENCODER at B bit/s: frames captured C of E, written W, dropped D,
//   longest gap G ms, cpu U s, wall T s
// (C: pictures x11grab read, which ffmpeg encodes one after the other and never drops; G: the
// longest time between two written frames). A reference that fails, or does not finish in its
// time (an X server without MIT-SHM keeps x11grab waiting forever), ends the bench with an error
// naming the program and exit status 1. The closing line gives ours:
//   frames captured C of E, written W, dropped D (L let go evenly by the writer),
//   longest gap G ms, cpu U s, wall T s, rss M MB, file PATH
// (E: the frame slots of S seconds; W and G: read from the movie's video packets; M: peak
// resident memory of this process; D: frames captured but not written, or with the window pump,
// which writes at its own rate, the frames the writer refused of it; of those, the pictures the
// writer took and let go later to keep pace, evenly spread), after the window pump's
// counts when it ran, the decoded movie's video and audio durations and where each ends and,
// with --animate, how many consecutive frames were alike.

#include "BenchChild.h"
#include "BenchCores.h"
#include "model/RecordingError.h"
#include "platform/writer/X264Options.h"
#include "platform/x11/ShareableContentProvider.h"
#include "recording/RecordingCoordinator.h"
#include "writing/MediaWriter.h"

#include "X11TestWindows.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

namespace {

const char* kUsage
    = "usage: record_bench --seconds S [--mode display|area:X,Y,W,H|window:XID[,XID...]] [--fps F]\n"
      "                    [--codec h264|h265] [--mic SOURCE] [--system-audio] [--click-zoom]\n"
      "                    [--pause-at T --resume-at T] [--output DIR] [--animate] [--busy-cores N]\n";

struct Options {
    double seconds = 0;
    std::string mode = "display";
    int fps = 60;
    VideoEncoder codec = VideoEncoder::h264;
    std::optional<std::string> microphone;
    bool systemAudio = false;
    bool clickZoom = false;
    bool animate = false;
    int busyCores = 0;
    std::optional<double> pauseAt, resumeAt;
    std::filesystem::path output = std::filesystem::current_path();
};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "record_bench: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--seconds")
            o.seconds = std::atof(value().c_str());
        else if (arg == "--mode")
            o.mode = value();
        else if (arg == "--fps")
            o.fps = std::atoi(value().c_str());
        else if (arg == "--codec") {
            const auto codec = videoEncoderFromRawValue(value());
            if (!codec)
                fail("unknown codec");
            o.codec = *codec;
        } else if (arg == "--mic")
            o.microphone = value();
        else if (arg == "--animate")
            o.animate = true;
        else if (arg == "--system-audio")
            o.systemAudio = true;
        else if (arg == "--click-zoom")
            o.clickZoom = true;
        else if (arg == "--pause-at")
            o.pauseAt = std::atof(value().c_str());
        else if (arg == "--resume-at")
            o.resumeAt = std::atof(value().c_str());
        else if (arg == "--output")
            o.output = value();
        else if (arg == "--busy-cores")
            o.busyCores = std::atoi(value().c_str());
        else
            fail("unknown argument " + arg);
    }
    if (o.seconds <= 0)
        fail("--seconds must be more than 0");
    if (o.busyCores < 0)
        fail("--busy-cores must not be negative");
    if (o.pauseAt.has_value() != o.resumeAt.has_value() || (o.pauseAt && *o.resumeAt <= *o.pauseAt))
        fail("--pause-at and --resume-at go together, the resume after the pause");
    return o;
}

std::vector<double> numbers(const std::string& text)
{
    std::vector<double> out;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find(',', at), text.size());
        out.push_back(std::strtod(text.substr(at, end - at).c_str(), nullptr));
        at = end + 1;
    }
    return out;
}

double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string loadAverage()
{
    double load[3] = { 0, 0, 0 };
    if (getloadavg(load, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// A precise timer: QCoro::sleepFor's coarse one may fire up to 5 % early, which cut 10-second
// recordings short by as much as half a second.
QCoro::Task<> sleepFor(double seconds)
{
    if (seconds <= 0)
        co_return;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
    co_await timer;
}

struct Outcome {
    std::filesystem::path file;
    RecordingCoordinator::FrameStatistics frames;
    WindowPump::Stats pump;
    bool pumped = false;
    double cpu = 0, wall = 0;
    std::optional<platform::Rect> area; // what ffmpeg records for comparison
    int64_t bitRate = 0;
    std::string encoder; // the writer's video encoder
    std::string error;
};

QCoro::Task<> record(const Options& o, Outcome& outcome)
{
    try {
        RecordingCoordinator coordinator;
        const auto content = co_await coordinator.loadShareableContent(true, true);
        const auto display = content.displays.front();
        std::optional<RecordingMode> mode;
        if (o.mode == "display") {
            mode = RecordingMode::screen(display);
            outcome.area = display.frame;
        } else if (o.mode.rfind("area:", 0) == 0) {
            const auto v = numbers(o.mode.substr(5));
            if (v.size() != 4)
                fail("an area is X,Y,W,H");
            const platform::Rect rect(v[0], v[1], v[2], v[3]);
            mode = RecordingMode::screenArea(display, rect);
            outcome.area = platform::Rect(
                display.frame.x + rect.x, display.frame.y + rect.y, rect.width, rect.height);
        } else if (o.mode.rfind("window:", 0) == 0) {
            std::vector<platform::ShareableWindow> chosen;
            for (double id : numbers(o.mode.substr(7)))
                for (const auto& w : content.windows)
                    if (w.windowID == static_cast<uint32_t>(id))
                        chosen.push_back(w);
            if (chosen.empty())
                fail("no such window on the X server");
            mode = chosen.size() == 1 ? RecordingMode::window(chosen.front())
                                      : RecordingMode::windows(chosen);
        } else {
            fail("unknown mode " + o.mode);
        }

        RecordingConfiguration configuration(*mode, std::filesystem::absolute(o.output));
        configuration.frameRate = o.fps;
        configuration.encoder = o.codec;
        configuration.recordSystemAudio = o.systemAudio;
        configuration.recordMicrophone = o.microphone.has_value();
        configuration.microphoneDevice = o.microphone;
        if (o.clickZoom) {
            configuration.studioConfig = StudioRecordingConfiguration();
            configuration.studioConfig->enableClickToZoom = true;
        }

        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds(RUSAGE_SELF);
        coordinator.beginStartupTrace(o.mode.substr(0, o.mode.find(':')));
        co_await coordinator.prepareRecording(*mode, configuration);
        if (auto screen = coordinator.screenEngine())
            if (auto stream = screen->configuration())
                outcome.bitRate = MediaWriter::calculateBitrate(stream->width, stream->height,
                    std::min(60, std::max(15, o.fps)), configuration.videoQuality, o.codec);
        if (const auto& writer = coordinator.mediaWriter())
            outcome.encoder = writer->videoEncoderName();
        co_await coordinator.startRecording();
        const auto recordingStart = std::chrono::steady_clock::now();
        auto since = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - recordingStart)
                .count();
        };
        if (o.pauseAt) {
            co_await sleepFor(std::min(*o.pauseAt, o.seconds) - since());
            if (*o.pauseAt < o.seconds) {
                coordinator.pauseRecording();
                co_await sleepFor(std::min(*o.resumeAt, o.seconds) - since());
                if (*o.resumeAt < o.seconds)
                    coordinator.resumeRecording();
            }
        }
        co_await sleepFor(o.seconds - since());
        co_await coordinator.stopRecording();
        outcome.wall
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        outcome.cpu = cpuSeconds(RUSAGE_SELF) - cpuStart;
        outcome.frames = coordinator.frameStatistics();
        outcome.pumped = coordinator.shouldUseWindowPump();
        outcome.pump = coordinator.windowPumpStatistics();
        if (const auto* done = coordinator.recordingState().as<RecordingState::Completed>())
            outcome.file = done->fileURL;
        // Let the hand-off and the return to idle run before the coordinator goes.
        co_await sleepFor(0.2);
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
}

// Times (seconds) of a run's written frames, in any order: how many, and the longest time
// between two of them.
struct WrittenFrames {
    long long count = 0;
    double longestGapMs = 0;
};

WrittenFrames writtenFrames(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    WrittenFrames written;
    written.count = static_cast<long long>(times.size());
    for (size_t i = 1; i < times.size(); ++i)
        written.longestGapMs = std::max(written.longestGapMs, (times[i] - times[i - 1]) * 1000);
    return written;
}

// The ffmpeg encoder and its options that encode like our writer for this codec.
std::vector<std::string> referenceEncoder(const Options& o, const platform::Rect& area)
{
    if (o.codec == VideoEncoder::h265)
        return { "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error" };
    platform::VideoTrackSettings settings;
    settings.width = static_cast<int>(area.width);
    settings.height = static_cast<int>(area.height);
    settings.frameRate = o.fps;
    return { "libx264", "-preset", platform::X264Options::preset(settings) };
}

struct Reference {
    std::string encoder;
    std::string bits;
    WrittenFrames written;
    double cpu = 0, wall = 0;
};

// ffmpeg's x11grab of the same area for as long, encoded with the same codec at our bit rate
// and key-frame interval, each packet's time (the grab's, to the millisecond) read back in
// place of the movie. ffmpeg grabs, converts and encodes one picture after the other, so what
// it captured it also wrote. Empty, with a line saying why, when it failed or overran its time.
std::optional<Reference> runFfmpeg(const Options& o, const platform::Rect& area, int64_t bitRate)
{
    const char* display = std::getenv("DISPLAY");
    if (!display) {
        std::fprintf(stderr, "record_bench: ffmpeg x11grab needs DISPLAY\n");
        return std::nullopt;
    }
    const std::string size = std::to_string(static_cast<int>(area.width) & ~1) + "x"
        + std::to_string(static_cast<int>(area.height) & ~1);
    const std::string input = std::string(display) + "+" + std::to_string(static_cast<int>(area.x))
        + "," + std::to_string(static_cast<int>(area.y));
    Reference reference;
    reference.bits = std::to_string(bitRate > 0 ? bitRate : 2'000'000);
    const auto encoder = referenceEncoder(o, area);
    reference.encoder = encoder.front() + " " + encoder[2];
    std::vector<std::string> command { "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error",
        "-f", "x11grab", "-framerate", std::to_string(o.fps), "-video_size", size, "-draw_mouse",
        "0", "-i", input, "-t", std::to_string(o.seconds), "-c:v" };
    command.insert(command.end(), encoder.begin(), encoder.end());
    for (const std::string& arg : { std::string("-b:v"), reference.bits, std::string("-g"),
             std::to_string(o.fps), std::string("-fps_mode"), std::string("passthrough"),
             std::string("-enc_time_base"), std::string("-1"), std::string("-f"),
             std::string("mkvtimestamp_v2"), std::string("pipe:1") })
        command.push_back(arg);
    const auto run = bench::runChild(command, bench::referenceTimeLimit(o.seconds));
    if (!run.ok()) {
        std::fprintf(stderr, "record_bench: %s\n", run.error.c_str());
        return std::nullopt;
    }
    std::vector<double> times;
    size_t at = 0;
    while (at < run.output.size()) {
        const size_t end = std::min(run.output.find('\n', at), run.output.size());
        if (end > at && run.output[at] != '#')
            times.push_back(std::atof(run.output.substr(at, end - at).c_str()) / 1000);
        at = end + 1;
    }
    reference.written = writtenFrames(std::move(times));
    reference.cpu = run.cpuSeconds;
    reference.wall = run.wallSeconds;
    return reference;
}

// Processes that keep cores busy beside the recording, each spinning on the processor until
// this object goes (or this program ends: they are told of their parent's end). They run in a
// session of their own, as other work on the machine would (a compile in another terminal):
// where the kernel groups the processor's time by session (autogroup), spinners in this
// program's session would take their time out of the recording's share instead.
class BusyCores {
public:
    explicit BusyCores(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                setsid();
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile uint64_t spin = 0;
                for (;;)
                    spin = spin * 6364136223846793005ULL + 1442695040888963407ULL;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyCores()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;
    int count() const { return static_cast<int>(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

constexpr int kAnimatedWidth = 960, kAnimatedHeight = 540;

// Colour n of the animation: the hue turns by the golden angle at each step, so colours a few
// steps apart (what two frames in a row show) are far apart, fully saturated.
uint32_t animationColour(uint32_t n)
{
    const double hue = std::fmod(n * 137.50776, 360.0) / 60.0; // 0…6
    // The usual hue to RGB at full saturation and value, channel by channel.
    const auto channel = [hue](double offset) {
        const double k = std::fmod(offset + hue, 6.0);
        const double v = 1 - std::max(0.0, std::min({ k, 4 - k, 1.0 }));
        return static_cast<uint32_t>(std::lround(v * 255));
    };
    return channel(5) << 16 | channel(3) << 8 | channel(1);
}

// The animation process: shows the window, says "shown" on its standard output once the
// server has it, and repaints it four times a frame until its standard input closes.
int drawAnimation(int fps)
{
    test::X11TestWindows windows;
    const uint32_t window
        = windows.create(0, 0, kAnimatedWidth, kAnimatedHeight, animationColour(0));
    windows.sync();
    std::printf("shown\n");
    std::fflush(stdout);
    const auto period = std::chrono::nanoseconds(1'000'000'000 / (4 * std::max(1, fps)));
    auto next = std::chrono::steady_clock::now();
    for (uint32_t n = 1;; ++n) {
        const uint32_t pixel = animationColour(n);
        xcb_change_window_attributes(windows.connection(), window, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(windows.connection(), 0, window, 0, 0, 0, 0);
        xcb_flush(windows.connection());
        if (xcb_connection_has_error(windows.connection()))
            return 1;
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now; // held up: go on from now rather than catch up in a burst
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now);
        const timespec timeout { static_cast<time_t>(wait.count() / 1'000'000'000),
            static_cast<long>(wait.count() % 1'000'000'000) };
        pollfd input { STDIN_FILENO, POLLIN, 0 };
        if (ppoll(&input, 1, &timeout, nullptr) != 0)
            return 0; // the bench closed our input (or went away)
    }
}

// The animation process, started from this program; it ends when this object goes.
class Animation {
public:
    // Waits until the window is shown; throws when the process cannot show it.
    explicit Animation(int fps)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--draw-animation"), QString::number(fps) });
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30'000))
                throw std::runtime_error("the animation process did not show its window");
        if (m_process.readLine().trimmed() != "shown")
            throw std::runtime_error("the animation process did not show its window");
    }
    ~Animation()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10'000)) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

private:
    QProcess m_process;
};

// What a program prints on its standard output, run with no shell between (a path may hold any
// character) and within its time; nothing, with a line saying why, when it cannot run, fails or
// overruns.
std::optional<std::string> programOutput(const std::vector<std::string>& command, double seconds)
{
    auto run = bench::runChild(command, bench::referenceTimeLimit(seconds));
    if (!run.ok()) {
        std::fprintf(stderr, "record_bench: %s\n", run.error.c_str());
        return std::nullopt;
    }
    return std::move(run.output);
}

struct Motion {
    long long pairs = 0, alike = 0;
    std::string error;
};

// Consecutive frames of the movie alike where it shows the animated window (`shown`: that part
// of the recorded area `area`, in screen coordinates). Each frame's part is shrunk to 16×9 RGB;
// two frames are alike when no value differs by more than 24 (colours up to twelve steps, three
// frames, apart in the animation differ by 43 or more in some channel; encoding noise by a few).
Motion frameMotion(const std::filesystem::path& movie, const platform::Rect& area,
    const platform::Rect& shown, double seconds)
{
    Motion motion;
    const auto part = [](double v) { return QString::number(v, 'f', 6); };
    const QString filter = "format=rgb24,crop=w=iw*" + part(shown.width / area.width) + ":h=ih*"
        + part(shown.height / area.height) + ":x=iw*" + part((shown.x - area.x) / area.width)
        + ":y=ih*" + part((shown.y - area.y) / area.height) + ",scale=16:9";
    const auto frames
        = programOutput({ "ffmpeg", "-v", "error", "-nostdin", "-i", movie.string(), "-map",
                            "0:v:0", "-fps_mode", "passthrough", "-enc_time_base", "-1", "-vf",
                            filter.toStdString(), "-pix_fmt", "rgb24", "-f", "rawvideo", "-" },
            seconds);
    if (!frames) {
        motion.error = "ffmpeg could not decode the recording";
        return motion;
    }
    constexpr size_t kFrameBytes = 16 * 9 * 3;
    for (size_t at = kFrameBytes; at + kFrameBytes <= frames->size(); at += kFrameBytes) {
        const auto* frame = reinterpret_cast<const unsigned char*>(frames->data() + at);
        const auto* previous = frame - kFrameBytes;
        int largest = 0;
        for (size_t i = 0; i < kFrameBytes; ++i)
            largest = std::max(largest, std::abs(int(frame[i]) - int(previous[i])));
        ++motion.pairs;
        motion.alike += largest <= 24;
    }
    if (motion.pairs == 0)
        motion.error = "the recording has fewer than two frames";
    return motion;
}

// The packets of the movie's first stream of a kind ("v" or "a"): each one's time and length in
// seconds; none without such a stream. Nothing, with a line saying why, when ffprobe fails.
struct Packet {
    double time = 0, duration = 0;
};

std::optional<std::vector<Packet>> packets(
    const std::filesystem::path& movie, const char* kind, double seconds)
{
    const auto text = programOutput(
        { "ffprobe", "-v", "error", "-select_streams", std::string(kind) + ":0", "-show_entries",
            "packet=pts_time,duration_time", "-of", "csv=p=0", movie.string() },
        seconds);
    if (!text)
        return std::nullopt;
    std::vector<Packet> out;
    size_t at = 0;
    while (at < text->size()) {
        const size_t end = std::min(text->find('\n', at), text->size());
        Packet packet;
        if (std::sscanf(
                text->substr(at, end - at).c_str(), "%lf,%lf", &packet.time, &packet.duration)
            >= 1)
            out.push_back(packet);
        at = end + 1;
    }
    return out;
}

// Where a stream's packets begin and end, in seconds of the movie; none without packets.
struct Span {
    double start = 0, end = 0;
};

std::optional<Span> spanOf(const std::vector<Packet>& packets)
{
    if (packets.empty())
        return std::nullopt;
    Span span { packets.front().time, 0 };
    for (const auto& p : packets) {
        span.start = std::min(span.start, p.time);
        span.end = std::max(span.end, p.time + p.duration);
    }
    return span;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--draw-animation")
        return drawAnimation(std::atoi(argv[2]));
    const Options options = parse(argc, argv);
    // Started before any thread of ours: each child only spins.
    std::optional<BusyCores> busy;
    if (options.busyCores > 0)
        busy.emplace(options.busyCores);
    QCoreApplication app(argc, argv);
    // The app joins the session bus as it starts (its single-instance claim). Joined first inside
    // the recording's start instead, on a desktop whose bus must be launched on demand, the bus
    // library forks the whole process there, and every page the recording then writes faults
    // once: the first grabs took 35 to 130 ms each.
    QDBusConnection::sessionBus();
    Outcome outcome;
    bool done = false;
    std::optional<Animation> animation;
    try {
        if (options.animate)
            animation.emplace(options.fps);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "record_bench: %s\n", error.what());
        return 1;
    }
    [](const Options& o, Outcome& result, bool& finished) -> QCoro::Task<> {
        co_await record(o, result);
        finished = true;
        QCoreApplication::quit();
    }(options, outcome, done);
    if (!done)
        app.exec();
    if (!outcome.error.empty()) {
        std::fprintf(stderr, "record_bench: %s\n", outcome.error.c_str());
        return 1;
    }
    const auto machine = [&] {
        std::printf("machine: %u cores, load average %s, busy cores %d (this program's)\n",
            qv::bench::cores(), loadAverage().c_str(), busy ? busy->count() : 0);
    };
    machine();
    std::fflush(stdout);
    std::optional<Reference> reference;
    if (outcome.area) {
        reference = runFfmpeg(options, *outcome.area, outcome.bitRate);
        if (!reference)
            return 1;
        std::printf("ffmpeg x11grab + %s at %s bit/s: frames captured %lld of %lld, written %lld, "
                    "dropped 0, longest gap %.0f ms, cpu %.2f s, wall %.2f s\n",
            reference->encoder.c_str(), reference->bits.c_str(), reference->written.count,
            std::llround(options.fps * options.seconds), reference->written.count,
            reference->written.longestGapMs, reference->cpu, reference->wall);
        machine();
    }
    busy.reset();
    animation.reset();
    if (outcome.pumped)
        std::printf(
            "window pump: ticks %lld, rendered %lld, repeated %lld, written %lld, dropped %lld\n",
            static_cast<long long>(outcome.pump.ticks),
            static_cast<long long>(outcome.pump.rendered),
            static_cast<long long>(outcome.pump.skipped),
            static_cast<long long>(outcome.pump.written),
            static_cast<long long>(outcome.pump.dropped));
    WrittenFrames written;
    if (!outcome.file.empty()) {
        const auto video = packets(outcome.file, "v", options.seconds);
        const auto audio = packets(outcome.file, "a", options.seconds);
        if (!video || !audio)
            return 1;
        std::vector<double> times;
        for (const auto& p : *video)
            times.push_back(p.time);
        written = writtenFrames(std::move(times));
        const auto pictures = spanOf(*video), sound = spanOf(*audio);
        std::printf("decoded: video %.3f s, audio %.3f s",
            pictures ? pictures->end - pictures->start : 0.0,
            sound ? sound->end - sound->start : 0.0);
        if (pictures && sound)
            std::printf("; ends: video %.3f s, audio %.3f s, %.1f ms apart", pictures->end,
                sound->end, (sound->end - pictures->end) * 1000);
        std::printf("\n");
    }
    if (!outcome.encoder.empty())
        std::printf("encoder: %s\n", outcome.encoder.c_str());
    bool still = false;
    if (options.animate && !outcome.file.empty()) {
        const platform::Rect animated(0, 0, kAnimatedWidth, kAnimatedHeight);
        const auto shown = outcome.area ? outcome.area->intersected(animated) : platform::Rect();
        if (shown.width < 16 || shown.height < 9) {
            std::printf("moving frames: not checked (the recording does not show the animated "
                        "window at 0,0 960x540)\n");
        } else {
            const Motion motion = frameMotion(outcome.file, *outcome.area, shown, options.seconds);
            if (!motion.error.empty()) {
                std::fprintf(stderr, "record_bench: %s\n", motion.error.c_str());
                return 1;
            }
            std::printf("moving frames: %lld of %lld consecutive pairs alike\n", motion.alike,
                motion.pairs);
            still = motion.alike * 10 > motion.pairs;
        }
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "frames captured %lld of %lld, written %lld, dropped %lld (%lld let go evenly by the "
        "writer), longest gap %.0f ms, cpu %.2f s, wall %.2f s, rss %.1f MB, file %s\n",
        static_cast<long long>(outcome.frames.captured),
        std::llround(options.fps * options.seconds), written.count,
        static_cast<long long>(
            outcome.pumped ? outcome.pump.dropped : outcome.frames.captured - written.count),
        static_cast<long long>(outcome.frames.thinned), written.longestGapMs, outcome.cpu,
        outcome.wall, usage.ru_maxrss / 1024.0, outcome.file.c_str());
    if (still) {
        std::fflush(stdout);
        std::fprintf(stderr,
            "record_bench: the animated window did not move in the recording: more than 10 %% "
            "of its consecutive frames are alike\n");
        return 1;
    }
    return 0;
}
