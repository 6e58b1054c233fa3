#include "ChildProcess.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

pid_t startProgram(const std::vector<std::string>& argv, int& output)
{
    int fds[2];
    if (argv.empty() || ::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A test that crashes or is killed on its timeout takes its servers with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(fds[1], STDOUT_FILENO); // dup2 clears close-on-exec on the copy
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0)
        ::close(fds[0]);
    else
        output = fds[0];
    return pid;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
    : m_pid(startProgram(argv, m_output))
{
}

ChildProcess::~ChildProcess()
{
    if (m_output >= 0)
        ::close(m_output);
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // Five seconds to end by itself, as QProcess gave it; then it is killed. Its pidfd becomes
    // readable when it ends.
    // Through syscall(): glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage.
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (exited >= 0) {
        pollfd p { exited, POLLIN, 0 };
        int ready;
        do
            ready = ::poll(&p, 1, 5000);
        while (ready < 0 && errno == EINTR);
        ::close(exited);
        if (ready == 0)
            ::kill(m_pid, SIGKILL);
    }
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
}

std::string ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const auto end = m_pending.find('\n'); end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (m_output < 0 || left.count() <= 0)
            return {};
        pollfd p { m_output, POLLIN, 0 };
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        std::array<char, 256> chunk {};
        const ssize_t n = ::read(m_output, chunk.data(), chunk.size());
        if (n <= 0)
            return {}; // the program ended without finishing a line
        m_pending.append(chunk.data(), static_cast<size_t>(n));
    }
}

} // namespace qv::test
