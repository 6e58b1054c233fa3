#pragma once
// Small helpers the tests share: a temporary folder removed at the end, running a program and
// reading its output (ffprobe and ffmpeg check what the writers wrote), and spinning the Qt
// event loop until a condition holds.

#include <QCoro/QCoroTask>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

struct CommandResult {
    int exitCode = -1;
    std::string output; // standard output only
};

// Runs a program with arguments (no shell), capturing standard output.
CommandResult runProgram(const std::vector<std::string>& argv);

// ffprobe's JSON of streams and format for a file ("-show_streams -show_format"), or empty.
std::string probeJson(const std::filesystem::path& file, bool countFrames = false);

// Spins the Qt event loop until `done` returns true or the timeout passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Calls `send` now and every 100 ms while waiting for `done` (as waitUntil), for a signal or event
// that a new observer may not have subscribed to in time to see the first time.
bool keepSendingUntil(const std::function<void()>& send, const std::function<bool()>& done);

// Runs a coroutine to its end on this thread's event loop and rethrows what it threw.
// (QCoro::waitFor of QCoro 0.8 never returns from a task that throws.) A task that overruns the
// timeout fails the test.
void runTask(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The what() text of the `Error` that `fn` throws, or "(nothing thrown)" when it returns, so a
// test checks which failure it was and not only that one happened. Any other exception escapes
// and fails the test.
template <class Error, class F> std::string thrownText(F&& fn)
{
    try {
        fn();
    } catch (const Error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

// How many threads of this process carry `name` (as pthread_setname_np gave it, at most 15
// characters), from /proc/self/task.
int threadsNamed(const std::string& name);

// Where a test keeps a file for a person to look at afterwards (a screenshot): a folder of the
// test program's own beside it, "<program>-output", made on first use, whatever the working
// directory.
std::filesystem::path outputFile(const std::string& name);

// Before the application object is made: a test that CMake registered for another X server
// (QV_TEST_X_SERVER=noshm, see qv_test_also_on) takes DISPLAY from QV_TEST_DISPLAY_NOSHM; for
// "openbox" it starts a server of its own managed by openbox (OpenboxXServer.h), for "picom" one
// managed by openbox and composited by picom (PicomXServer.h). When that server did not start,
// the X11 tests skip.
void useTestXServer();

// True when the environment offers the service (set by scripts/test).
bool haveX11();
bool havePulseAudio();
bool haveSessionBus();

} // namespace qv::test
