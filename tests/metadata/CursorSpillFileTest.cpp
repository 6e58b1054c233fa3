/*
 * Exercises the file that holds cursor records on disk while a recording runs: its byte layout,
 * creation, appending, reading back and the clean-up of files left by ended processes. Appends
 * report failure through a returned error, so a false result means success throughout. Behaviour
 * that depends on a process ending or on process-wide limits is tried in forked children, which
 * keeps the test runner itself unaffected.
 */
#include "metadata/CursorSpillFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using qv::CursorSpillFile;
namespace fs = std::filesystem;

namespace {

std::vector<CursorSpillFile::Record> ramp(std::size_t count, double from = 0)
{
    // Thirty records a second with x and y kept between 0 and 1. A different `from` gives a batch
    // whose times do not overlap the first, so a duplicated or misplaced record is noticed.
    std::vector<CursorSpillFile::Record> records;
    for (std::size_t i = 0; i < count; ++i) {
        double t = from + static_cast<double>(i) / 30.0;
        records.push_back({ t, std::fmod(t * 0.01, 1.0), 1.0 - std::fmod(t * 0.02, 1.0) });
    }
    return records;
}

bool sameBits(const CursorSpillFile::Record& a, const CursorSpillFile::Record& b)
{
    // Compares bit patterns because == would call -0.0 and 0.0 equal and would call a NaN
    // different from itself.
    return std::bit_cast<uint64_t>(a.timestamp) == std::bit_cast<uint64_t>(b.timestamp)
        && std::bit_cast<uint64_t>(a.x) == std::bit_cast<uint64_t>(b.x)
        && std::bit_cast<uint64_t>(a.y) == std::bit_cast<uint64_t>(b.y);
}

// "cursor_positions_" + an upper-case canonical UUID + ".bin"
bool isSpillFileName(const std::string& name)
{
    const std::string prefix = "cursor_positions_", suffix = ".bin";
    // The length is checked first, so the substr and the indexing below stay within the name.
    if (name.size() != prefix.size() + 36 + suffix.size() || name.rfind(prefix, 0) != 0
        || name.substr(name.size() - suffix.size()) != suffix)
        return false;
    for (std::size_t i = 0; i < 36; ++i) {
        char c = name[prefix.size() + i];
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // Groups of 8-4-4-4-12 are expected, with lower-case digits refused. The cast matters
        // because isdigit is undefined for negative char values.
        if (hyphen ? c != '-'
                   : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// A process of its own that makes its spill file in `folder` and then waits to be killed,
// as a recording does until its stop.
struct SpillingChild {
    explicit SpillingChild(const fs::path& folder)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            std::string error;
            auto file = CursorSpillFile::create(folder, error);
            // The name is sent only after create() has returned, so once the constructor finishes
            // the file already exists and is held open. If creation fails, a lone newline still
            // goes out, and the parent gets an empty name instead of waiting for ever.
            const std::string name = file ? file->fileName() + "\n" : "\n";
            [[maybe_unused]] auto n = ::write(fds[1], name.data(), name.size());
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        char c;
        // The newline ends the loop, since the paused child keeps its end of the pipe open and no
        // end of file would come. The parent has closed its own write end, so a child that dies
        // early ends the loop too.
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            fileName += c;
        ::close(fds[0]);
    }
    ~SpillingChild() { kill(); }
    // SIGKILL, as `kill -9` does, and the wait that reaps it: its id no longer names a process.
    void kill()
    {
        // Passing -1 to the system call would signal every process this user may signal, so an
        // unset id has to stop here. Resetting it below also makes the destructor harmless after
        // an explicit kill().
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    pid_t pid = -1;
    std::string fileName;
};

// Runs `body` in a forked child and returns its exit code; the child never returns.
int inChild(const std::function<int()>& body)
{
    // _exit skips the exit handlers and buffered output copied from the parent, which would
    // otherwise run or print twice. Test assertions made in the child would not reach the parent,
    // so the body reports through distinct return codes; death by a signal comes back as 100 plus
    // its number.
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

} // namespace

TEST(CursorSpillFile, RecordIsThreeLittleEndianDoubles)
{
    std::array<std::byte, 24> bytes {};
    CursorSpillFile::encode({ 1.5, 0.25, 0.75 }, bytes.data());
    // As a 64-bit double 1.5 is 3FF8 followed by zeros, so its last two bytes are F8 3F; 0.25 ends
    // in D0 3F and 0.75 in E8 3F. The fields follow each other without padding.
    const std::array<unsigned, 24> expected { 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0, 0, 0, 0xD0,
        0x3F, 0, 0, 0, 0, 0, 0, 0xE8, 0x3F };
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(static_cast<unsigned>(bytes[i]), expected[i]) << "byte " << i;
    auto back = CursorSpillFile::decode(bytes.data());
    EXPECT_EQ(back.timestamp, 1.5);
    EXPECT_EQ(back.x, 0.25);
    EXPECT_EQ(back.y, 0.75);
}

TEST(CursorSpillFile, CreatesPrivateUniqueFileAndReadsBackBitForBit)
{
    qv::test::TempDir dir;
    std::string error;
    auto file = CursorSpillFile::create(dir.path(), error);
    ASSERT_TRUE(file) << error;
    auto second = CursorSpillFile::create(dir.path(), error);
    ASSERT_TRUE(second) << error;
    EXPECT_NE(file->path(), second->path());

    EXPECT_EQ(file->path().parent_path(), dir.path());
    EXPECT_TRUE(isSpillFileName(file->fileName())) << file->fileName();
    struct stat st { };
    // lstat does not follow links, so a symbolic link in the file's place would fail the
    // regular-file check.
    ASSERT_EQ(::lstat(file->path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);

    // Values that a careless conversion would change: signed zero, subnormals, NaN payloads.
    std::vector<CursorSpillFile::Record> odd {
        { -0.0, std::numeric_limits<double>::denorm_min(), std::nan("0x5") },
        { std::numeric_limits<double>::infinity(), -1e308, 0.1 + 0.2 },
    };
    auto batch = ramp(1000);
    ASSERT_FALSE(file->append(batch));
    ASSERT_FALSE(file->append(odd));
    EXPECT_EQ(file->recordCount(), 1002u);
    // The size is read while the file is still open, so appended records must already have reached
    // it and not wait in a buffer of the process.
    EXPECT_EQ(fs::file_size(file->path()), 1002u * 24);

    auto back = file->readAll(error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->size(), 1002u);
    for (std::size_t i = 0; i < batch.size(); ++i)
        ASSERT_TRUE(sameBits((*back)[i], batch[i])) << i;
    EXPECT_TRUE(sameBits((*back)[1000], odd[0]));
    EXPECT_TRUE(sameBits((*back)[1001], odd[1]));

    // Closing keeps the file; removing it is separate.
    EXPECT_FALSE(file->close());
    EXPECT_FALSE(file->isOpen());
    EXPECT_TRUE(fs::exists(file->path()));
    file->remove();
    EXPECT_FALSE(fs::exists(file->path()));
    EXPECT_TRUE(file->append(batch)); // a closed file refuses further records
}

TEST(CursorSpillFile, IgnoresAnIncompleteLastRecord)
{
    qv::test::TempDir dir;
    std::string error;
    auto file = CursorSpillFile::create(dir.path(), error);
    ASSERT_TRUE(file) << error;
    ASSERT_FALSE(file->append(ramp(10000)));
    {
        // The inner scope closes the stream, which flushes the ten bytes before the size is
        // checked. They are less than one 24-byte record, so reading must return the 10000 whole
        // ones and no error.
        std::ofstream tail(file->path(), std::ios::binary | std::ios::app);
        tail.write("0123456789", 10);
    }
    EXPECT_EQ(fs::file_size(file->path()), 240010u);
    auto back = file->readAll(error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->size(), 10000u);
}

TEST(CursorSpillFile, CreationFailsWithTheSystemsReason)
{
    qv::test::TempDir dir;
    std::string error;
    EXPECT_FALSE(CursorSpillFile::create(dir / "missing", error));
    EXPECT_EQ(error, "No such file or directory");
}

// A write that fails part-way (the file-size limit of the process) leaves nothing of the
// failed batch in the file, so a later retry writes each record exactly once.
TEST(CursorSpillFile, FailedWriteIsCutBackAndRetryDoesNotDuplicate)
{
    qv::test::TempDir dir;
    const auto first = ramp(100);
    const auto second = ramp(100, 100);
    int code = inChild([&] {
        // Without this the signal sent at the size limit would end the child; ignored, the write
        // fails with an error that append can report.
        std::signal(SIGXFSZ, SIG_IGN);
        std::string error;
        auto file = CursorSpillFile::create(dir.path(), error);
        if (!file)
            return 10;
        struct rlimit original { };
        ::getrlimit(RLIMIT_FSIZE, &original);
        struct rlimit small = original;
        // The first batch takes 2400 bytes, leaving 1600: 66 whole records and 16 bytes of the
        // next. The second batch therefore really is written in part before it fails. Only the
        // soft limit is lowered, so it can be raised again without privileges.
        small.rlim_cur = 4000; // room for the first batch and part of the second
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
            return 11;
        if (file->append(first))
            return 12;
        auto failure = file->append(second);
        if (!failure || *failure != "File too large")
            return 13;
        // Both the count and the size must be back at the first batch. Leftover bytes would put
        // the retried records after a fragment and shift all that follow.
        if (file->recordCount() != 100 || fs::file_size(file->path()) != 2400)
            return 14;
        ::setrlimit(RLIMIT_FSIZE, &original);
        if (file->append(second))
            return 15;
        auto back = file->readAll(error);
        if (!back || back->size() != 200)
            return 16;
        for (std::size_t i = 0; i < 200; ++i)
            if (!sameBits((*back)[i], i < 100 ? first[i] : second[i - 100]))
                return 17;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(CursorSpillFile, ALaunchRemovesOnlyTheFilesOfThisUsersEndedProcesses)
{
    qv::test::TempDir dir;
    SpillingChild killed(dir.path()), running(dir.path());
    ASSERT_TRUE(isSpillFileName(killed.fileName)) << killed.fileName;
    ASSERT_TRUE(fs::exists(dir / running.fileName)) << running.fileName;
    killed.kill();
    std::string error;
    auto own = CursorSpillFile::create(dir.path(), error);
    ASSERT_TRUE(own) << error;

    // Names that create() does not make stay, whatever holds them.
    const std::string uuid = "0F8E4D2C-1A3B-4C5D-8E9F-A0B1C2D3E4F5";
    const std::vector<std::string> others {
        "cursor_positions_" + uuid + ".bin.part",
        "cursor_positions_" + uuid.substr(0, 35) + ".bin",
        "cursor_positions_12345.bin",
        "notes_" + uuid + ".bin",
    };
    for (const auto& name : others)
        std::ofstream(dir / name) << "x";
    // A spill file's name as a link to an abandoned file, and another user's abandoned file.
    const std::string target = "cursor_positions_" + uuid.substr(0, 35) + "0.bin";
    std::ofstream(dir / "elsewhere") << "x";
    fs::create_symlink(dir / "elsewhere", dir / target);
    const std::string foreign = "cursor_positions_" + uuid.substr(0, 35) + "1.bin";
    std::ofstream(dir / foreign) << "x";
    // Only root can give the file to another user. Otherwise it remains this user's own abandoned
    // file and is removed along with the killed child's, which is why the expected count is 2
    // instead of 1.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown((dir / foreign).c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(CursorSpillFile::removeAbandoned(dir.path()), asRoot ? 1u : 2u);
    EXPECT_FALSE(fs::exists(dir / killed.fileName)) << "its process was killed";
    EXPECT_TRUE(fs::exists(dir / running.fileName)) << "its process still records";
    EXPECT_TRUE(fs::exists(own->path())) << "this process still records";
    for (const auto& name : others)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_symlink(dir / target));
    EXPECT_TRUE(fs::exists(dir / "elsewhere"));
    if (asRoot) {
        EXPECT_TRUE(fs::exists(dir / foreign)) << "another user's";
    }

    // The file of a recording whose process ended stays locked by nothing once it is closed,
    // as when the process was killed.
    running.kill();
    // One removal is right in both cases: as root the foreign file is skipped again, and otherwise
    // it went in the first pass.
    EXPECT_EQ(CursorSpillFile::removeAbandoned(dir.path()), 1u);
    EXPECT_FALSE(fs::exists(dir / running.fileName));
    EXPECT_EQ(CursorSpillFile::removeAbandoned(dir / "missing"), 0u);
}

TEST(CursorSpillFile, DefaultFolderPrefersRuntimeDirThenTmpdir)
{
    qv::test::TempDir runtime;
    qv::test::TempDir tmp;
    // Copies the value, since a later setenv may invalidate the pointer from getenv. The optional
    // keeps an unset variable apart from an empty one, so the end of the test can restore either
    // state for the tests that follow.
    auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    auto savedRuntime = keep("XDG_RUNTIME_DIR");
    auto savedTmp = keep("TMPDIR");

    struct Case {
        std::optional<fs::path> runtimeDir, tmpDir;
        fs::path expected;
    } cases[] = {
        { runtime.path(), tmp.path(), runtime.path() },
        { runtime.path() / "gone", tmp.path(), tmp.path() },
        { std::nullopt, tmp.path(), tmp.path() },
        { std::nullopt, std::nullopt, "/tmp" },
        { fs::path(""), fs::path(""), "/tmp" },
    };
    // A folder is used only if its variable is set, not empty and names something that exists;
    // otherwise the next choice is tried, down to /tmp.
    for (const auto& c : cases) {
        c.runtimeDir ? ::setenv("XDG_RUNTIME_DIR", c.runtimeDir->c_str(), 1)
                     : ::unsetenv("XDG_RUNTIME_DIR");
        c.tmpDir ? ::setenv("TMPDIR", c.tmpDir->c_str(), 1) : ::unsetenv("TMPDIR");
        EXPECT_EQ(CursorSpillFile::defaultFolder(), c.expected);
    }

    savedRuntime ? ::setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1)
                 : ::unsetenv("XDG_RUNTIME_DIR");
    savedTmp ? ::setenv("TMPDIR", savedTmp->c_str(), 1) : ::unsetenv("TMPDIR");
}
