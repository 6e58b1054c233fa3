#pragma once
// A program running beside a test (a private X server, a session bus), started with fork and
// exec, its standard output read line by line; stopped (SIGTERM, then waited for) when destroyed,
// and sent SIGTERM when the thread that started it ends (a test that crashed leaves no server).
// Not QProcess: it starts children that share the parent's memory until they exec (vfork), and
// ThreadSanitizer, whose state such a child writes into, then loses the test's main thread's
// locks and reports races all over a recording.

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qv::test {

// Starts argv (argv[0] looked up on PATH) with its standard output going into a pipe, whose
// reading end is put in `output`. The child's process id, or -1 when it could not be started;
// a program that is not found ends at once with status 127.
pid_t startProgram(const std::vector<std::string>& argv, int& output);

class ChildProcess {
public:
    // argv[0] is looked up on PATH. A program that cannot be started reads as an empty line.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line the program printed, without its end; empty when none came within `timeout`
    // or the program ended first.
    std::string readLine(std::chrono::milliseconds timeout);

private:
    int m_output = -1; // before m_pid, whose start sets it
    pid_t m_pid = -1;
    std::string m_pending;
};

} // namespace qv::test
