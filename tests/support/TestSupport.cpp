/*
 * Gives the tests their scratch folders, child processes, bounded waits and choice of X server.
 * waitUntil is the base of the waiting: it runs the Qt event loop between checks, and
 * keepSendingUntil and runTask are built on it. probeJson goes through runProgram, which blocks
 * without running events. useTestXServer works through the environment, so it has to run before
 * the application object connects to a display; haveX11 later reads the DISPLAY it left set or
 * unset.
 */
#include "TestSupport.h"

#include "ChildProcess.h"
#include "OpenboxXServer.h"
#include "PicomXServer.h"
#include "ScaledXServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

TempDir::TempDir()
{
    // mkdtemp replaces the six X's in this buffer with the name it made, so the string must be
    // writable. When it fails, m_path stays empty and the destructor removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data()))
        m_path = made;
}

TempDir::~TempDir()
{
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path outputFile(const std::string& name)
{
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto folder = program.parent_path() / (program.filename().string() + "-output");
    std::filesystem::create_directories(folder, ec);
    return folder / name;
}

int threadsNamed(const std::string& name)
{
    int count = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        // Linux keeps at most 15 characters of a thread's name here, so a longer `name` matches no
        // thread.
        count += line == name;
    }
    return count;
}

CommandResult runProgram(const std::vector<std::string>& argv)
{
    CommandResult result;
    int output = -1;
    const pid_t pid = startProgram(argv, output);
    if (pid < 0)
        return result;
    std::array<char, 4096> chunk {};
    ssize_t n;
    // Reads to the end of the output before waiting: a program that writes more than the
    // descriptor buffers would block and never exit if waitpid came first.
    while ((n = ::read(output, chunk.data(), chunk.size())) > 0)
        result.output.append(chunk.data(), static_cast<size_t>(n));
    ::close(output);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and counts as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string probeJson(const std::filesystem::path& file, bool countFrames)
{
    std::vector<std::string> args
        = { "ffprobe", "-v", "error", "-print_format", "json", "-show_streams", "-show_format" };
    // Counting makes ffprobe read the streams through, which takes time on long files, so it is
    // done only when asked for.
    if (countFrames)
        args.push_back("-count_frames");
    args.push_back(file.string());
    auto r = runProgram(args);
    return r.exitCode == 0 ? r.output : std::string();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition gets one last check after the time is up, since the events just processed
        // may have fulfilled it.
        if (timer.elapsed() > timeout.count())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool keepSendingUntil(const std::function<void()>& send, const std::function<bool()>& done)
{
    QElapsedTimer since;
    send();
    since.start();
    return waitUntil([&] {
        // Sends again once more than 100 ms have passed since the last send, for a receiver that
        // was not yet listening at first. `done` may thus see the effect of several sends.
        if (since.elapsed() > 100) {
            send();
            since.restart();
        }
        return done();
    });
}

void runTask(QCoro::Task<> task, std::chrono::milliseconds timeout)
{
    // The state lives on the heap: a task that overruns may still finish after we return.
    struct State {
        std::exception_ptr error;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    // The task and the state are parameters, not captures: a coroutine keeps its parameters in its
    // own frame, whereas captures would die with this lambda while an overrunning task still needs
    // them.
    auto wrapper = [](QCoro::Task<> t, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            s->error = std::current_exception();
        }
        // Set after a failure too, so that a throwing task ends the wait at once and its exception
        // reaches the caller below.
        s->done = true;
    };
    auto running = std::make_unique<QCoro::Task<>>(wrapper(std::move(task), state));
    if (!waitUntil([&] { return state->done; }, timeout)) {
        // Destroying a suspended task would leave whatever resumes it pointing at freed memory.
        (void)running.release();
        ADD_FAILURE() << "the task did not finish within " << timeout.count() << " ms";
        return;
    }
    if (state->error)
        std::rethrow_exception(state->error);
}

void useTestXServer()
{
    const char* server = std::getenv("QV_TEST_X_SERVER");
    if (!server || !*server)
        return;
    if (std::string(server) == "openbox") {
        // A server of the program's own, for the whole run: destroyed after main has returned,
        // once the application's connections have closed.
        static OpenboxXServer managed;
        if (!managed.name().empty()) {
            ::setenv("DISPLAY", managed.name().c_str(), 1);
            return;
        }
        std::fprintf(stderr, "openbox did not take an X server of its own: X11 tests skip\n");
        ::unsetenv("DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return;
    }
    if (std::string(server) == "picom") {
        static PicomXServer composited;
        if (!composited.name().empty()) {
            ::setenv("DISPLAY", composited.name().c_str(), 1);
            return;
        }
        // The joined string is a temporary that lives until the end of this call, long enough for
        // its c_str().
        std::fprintf(stderr, "picom did not composite an X server of its own%s: X11 tests skip\n",
            composited.missing().empty() ? "" : (" (" + composited.missing() + ")").c_str());
        ::unsetenv("DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return;
    }
    // A scaled desktop: Qt scale 2 on a 3840 by 2160 screen, or 1.5 on 1920 by 1080.
    struct Scaled {
        const char* server;
        const char* screen;
        int dpi;
        bool managed;
    };
    for (const Scaled& s : { Scaled { "scale2", "3840x2160x24", 192, false },
             Scaled { "scale2openbox", "3840x2160x24", 192, true },
             Scaled { "scale15", "1920x1080x24", 144, false },
             Scaled { "scale15openbox", "1920x1080x24", 144, true } }) {
        if (std::string(server) != s.server)
            continue;
        // One static serves all four rows: it is built from the row that matched, and both ways
        // out below return, so no other row reaches it.
        static ScaledXServer scaled(s.screen, s.dpi, s.managed);
        if (!scaled.name().empty()) {
            ::setenv("DISPLAY", scaled.name().c_str(), 1);
            return;
        }
        std::fprintf(stderr, "No scaled X server of its own (%s): X11 tests skip\n", server);
        ::unsetenv("DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return;
    }
    // Any other name is looked up in upper case: "second" reads QV_TEST_DISPLAY_SECOND, which must
    // hold the display of a server already running.
    std::string variable = "QV_TEST_DISPLAY_";
    for (const char* c = server; *c; ++c)
        variable += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (const char* display = std::getenv(variable.c_str()); display && *display) {
        ::setenv("DISPLAY", display, 1);
        return;
    }
    // Not the usual server instead: the tests that need one skip.
    std::fprintf(stderr, "The X server \"%s\" did not start (%s unset): X11 tests skip\n", server,
        variable.c_str());
    ::unsetenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

bool haveX11()
{
    return std::getenv("DISPLAY") != nullptr;
}
bool havePulseAudio()
{
    return std::getenv("QV_TEST_PULSE") != nullptr;
}
bool haveSessionBus()
{
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

} // namespace qv::test
