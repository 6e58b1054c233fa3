#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data()))
        m_path = made;
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

CommandResult runProgram(const std::vector<std::string>& argv)
{
    CommandResult result;
    if (argv.empty())
        return result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return result;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::array<char, 4096> chunk {};
    ssize_t n;
    while ((n = ::read(pipeFds[0], chunk.data(), chunk.size())) > 0)
        result.output.append(chunk.data(), static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string probeJson(const std::filesystem::path& file, bool countFrames)
{
    std::vector<std::string> args
        = { "ffprobe", "-v", "error", "-print_format", "json", "-show_streams", "-show_format" };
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
        if (since.elapsed() > 100) {
            send();
            since.restart();
        }
        return done();
    });
}

void runTask(QCoro::Task<> task, std::chrono::milliseconds timeout)
{
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper(std::move(task));
    waitUntil([&] { return done; }, timeout);
    if (error)
        std::rethrow_exception(error);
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
