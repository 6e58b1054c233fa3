#pragma once
// Runs a reference program (ffmpeg, ffprobe) for a benchmark under a time limit: a program that
// never ends (ffmpeg's x11grab waits forever for its first picture on an X server without
// MIT-SHM) is killed when its time is up, and the run is an error naming it, never a hang.
// Plain POSIX, no Qt: a benchmark may call it on any one thread, outside or inside its event
// loop.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::bench {

struct ChildRun {
    // Empty when the program ran to its end and exited with 0; else what went wrong, naming it.
    std::string error;
    std::string output; // its standard output (its standard error goes to ours)
    double cpuSeconds = 0; // its processor time, user and system, children included
    long peakRssKB = 0; // its peak resident memory, as sampled while it ran (residentPeakKB)
    long peakThreads = 0; // the most threads it was seen running
    double wallSeconds = 0;
    bool ok() const { return error.empty(); }
};

// How long a reference program that records or encodes `seconds` of media may take: its time
// twice over and a minute more, far beyond any run that ends, even on a loaded machine.
inline double referenceTimeLimit(double seconds)
{
    return 60 + 2 * seconds;
}

// One number field of a running process's /proc status ("VmHWM", "Threads"), 0 once it has
// ended.
inline long statusField(pid_t pid, const char* field)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    std::FILE* status = std::fopen(path, "r");
    if (!status)
        return 0;
    const size_t length = std::strlen(field);
    long value = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':'
            && std::sscanf(line + length + 1, "%ld", &value) == 1)
            break;
    std::fclose(status);
    return value;
}

// The high-water mark of a running process's resident memory (VmHWM, kB), 0 once it has ended.
// A child's ru_maxrss is no measure of a program: it counts, from the fork, every page the
// parent had resident then, so ffmpeg started by a benchmark holding 2 GB reads 2 GB. The mark
// in /proc starts afresh with the program's exec.
inline long residentPeakKB(pid_t pid)
{
    return statusField(pid, "VmHWM");
}

// The threads a process runs now (Threads), 0 once it has ended.
inline long threadCount(pid_t pid)
{
    return statusField(pid, "Threads");
}

// Runs argv[0], found on PATH, with the rest as its arguments and no shell between, for at most
// `limitSeconds`. The program runs in a process group of its own, which a run out of time loses
// whole (SIGKILL), so nothing it started keeps the output open.
inline ChildRun runChild(const std::vector<std::string>& argv, double limitSeconds)
{
    ChildRun run;
    const std::string name = argv.empty() ? std::string("(nothing)") : argv.front();
    if (argv.empty()) {
        run.error = "no program to run";
        return run;
    }
    int out[2], execed[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        run.error = name + " could not be started: " + std::strerror(errno);
        return run;
    }
    if (pipe2(execed, O_CLOEXEC) != 0) {
        run.error = name + " could not be started: " + std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return run;
    }
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        run.error = name + " could not be started: " + std::strerror(errno);
        for (int fd : { out[0], out[1], execed[0], execed[1] })
            close(fd);
        return run;
    }
    if (pid == 0) {
        setpgid(0, 0);
        dup2(out[1], STDOUT_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    setpgid(pid, pid); // also here: the group exists before a kill, whoever runs first
    close(out[1]);
    close(execed[1]);
    // Until its exec the child is a copy of this process, memory mark included: wait for the
    // exec (its end of the pipe closes) before the mark is read.
    char ignored;
    while (read(execed[0], &ignored, 1) < 0 && errno == EINTR) { }
    close(execed[0]);
    const auto deadline = start
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(limitSeconds));
    bool timedOut = false;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // Woken every 10 ms to read the memory mark, which is gone once the program ends.
        run.peakRssKB = std::max(run.peakRssKB, residentPeakKB(pid));
        run.peakThreads = std::max(run.peakThreads, threadCount(pid));
        pollfd readable { out[0], POLLIN, 0 };
        const int ready = poll(&readable, 1, static_cast<int>(std::min<int64_t>(left.count(), 10)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // its output closed: it is ending
        run.output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    // The output may close before the program ends: wait for the end by the same deadline.
    int status = 0;
    rusage usage {};
    while (!timedOut) {
        run.peakRssKB = std::max(run.peakRssKB, residentPeakKB(pid));
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            run.error = name + " could not be waited for: " + std::strerror(errno);
            return run;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            timedOut = true;
        else
            usleep(10'000);
    }
    if (timedOut) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }
    }
    run.wallSeconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::string command;
    for (const auto& arg : argv)
        command += (command.empty() ? "" : " ") + arg;
    if (timedOut) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", limitSeconds);
        run.error = name + " did not finish within " + limit + " s and was stopped: " + command;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        run.error = name + " could not be run: " + command;
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.error = name + " failed ("
            + (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                   : "exit status " + std::to_string(WEXITSTATUS(status)))
            + "): " + command;
    return run;
}

} // namespace qv::bench
