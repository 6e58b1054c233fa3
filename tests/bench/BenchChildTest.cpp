// The benchmarks' runner of reference programs: what it reads back, and that a program which
// never ends is stopped at its time limit and named in the error, with what it started.

#include "BenchChild.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <sys/types.h>

namespace {

TEST(BenchChild, ReadsTheOutputOfAProgramThatEndsWell)
{
    const auto run = qv::bench::runChild({ "sh", "-c", "printf 'one\\ntwo\\n'" }, 60);
    EXPECT_TRUE(run.ok()) << run.error;
    EXPECT_EQ(run.output, "one\ntwo\n");
}

// The program's own peak memory, not the pages this process had resident when it forked: a
// child's ru_maxrss counts those, and ffmpeg beside a large export read as large as the export.
TEST(BenchChild, ReadsTheProgramsOwnPeakMemoryNotItsParents)
{
    std::vector<char> held(512u << 20);
    for (std::size_t i = 0; i < held.size(); i += 4096)
        held[i] = 1;
    // Long enough to be read running, however loaded the machine.
    const auto run = qv::bench::runChild({ "sleep", "2" }, 60);
    ASSERT_TRUE(run.ok()) << run.error;
    EXPECT_GT(run.peakRssKB, 0);
    EXPECT_LT(run.peakRssKB, 64 * 1024) << "the parent's 512 MB counted as the program's";
    EXPECT_EQ(held[4096], 1);
}

// Each way a reference can fail is an error naming the program, never a figure.
TEST(BenchChild, NamesTheProgramWhenItFailsOrCannotRun)
{
    struct Case {
        std::vector<std::string> command;
        std::string error;
    };
    const Case cases[] = {
        { { "sh", "-c", "exit 3" }, "sh failed (exit status 3): sh -c exit 3" },
        { { "sh", "-c", "kill -TERM $$" }, "sh failed (signal 15)" },
        { { "qv-no-such-program-here" }, "qv-no-such-program-here could not be run" },
    };
    for (const auto& c : cases) {
        const auto run = qv::bench::runChild(c.command, 60);
        EXPECT_FALSE(run.ok());
        EXPECT_EQ(run.error.rfind(c.error, 0), 0u) << run.error;
    }
}

// Whether a process has ended: gone, or a zombie nobody has reaped yet.
bool hasEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// As ffmpeg's x11grab on a server without MIT-SHM: it never ends, with its output left open by
// a program it started as well as by itself, or with its output closed while it goes on. What it
// started ends with it.
TEST(BenchChild, StopsAProgramThatOverrunsItsTimeAndWhatItStartedAndSaysSo)
{
    const std::vector<std::vector<std::string>> hangs = {
        { "sh", "-c", "sleep 600 & echo $!; wait" },
        { "sh", "-c", "exec >&-; sleep 600" },
    };
    for (const auto& command : hangs) {
        const auto run = qv::bench::runChild(command, 0.5);
        EXPECT_FALSE(run.ok());
        EXPECT_EQ(run.error.rfind("sh did not finish within 0.5 s and was stopped: sh -c ", 0), 0u)
            << run.error;
        if (!run.output.empty()) {
            const pid_t sleeper = std::stoi(run.output);
            EXPECT_TRUE(
                qv::test::waitUntil([&] { return hasEnded(sleeper); }, std::chrono::seconds(30)))
                << "the program's own child still runs";
        }
    }
}

} // namespace
