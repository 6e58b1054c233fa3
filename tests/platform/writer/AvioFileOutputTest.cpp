// The movie file output against a real file and a real file-size limit, in a child process so
// the limit stays there.

#include "platform/writer/AvioFileOutput.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using qv::platform::AvioFileOutput;

namespace {

// Writes a header, fragments of `fragment` bytes, each begun with a sync point as the muxer
// marks them, and a trailer of `trailer` bytes, under a limit of `limit` bytes; returns the
// child's exit status: 0 when the write failed with EFBIG.
int writeFragmentsUnderLimit(
    const std::filesystem::path& path, int fragment, int count, int trailer, rlim_t limit)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit l { limit, limit };
        ::setrlimit(RLIMIT_FSIZE, &l);
        AvioFileOutput out;
        if (!out.open(path))
            ::_exit(2);
        const std::vector<uint8_t> header(100, 'h');
        const std::vector<uint8_t> body(static_cast<size_t>(fragment), 'f');
        avio_write_marker(out.io, AV_NOPTS_VALUE, AVIO_DATA_MARKER_HEADER);
        avio_write(out.io, header.data(), static_cast<int>(header.size()));
        for (int i = 0; i < count; ++i) {
            avio_write_marker(out.io, i, AVIO_DATA_MARKER_SYNC_POINT);
            avio_write(out.io, body.data(), static_cast<int>(body.size()));
        }
        const std::vector<uint8_t> index(static_cast<size_t>(trailer), 't');
        avio_write_marker(out.io, AV_NOPTS_VALUE, AVIO_DATA_MARKER_TRAILER);
        avio_write(out.io, index.data(), static_cast<int>(index.size()));
        out.close();
        ::_exit(out.lastErrno == EFBIG ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(AvioFileOutput, AFailedWriteLeavesTheFileEndingWithItsLastWholeFragment)
{
    struct Case {
        const char* what;
        int trailer;
        rlim_t limit;
        uintmax_t kept;
    };
    // Header 100 bytes, fragments of 1000: whole ones end at 1100, 2100, 3100, 4100, where the
    // trailer begins. The output writes 64 KiB at a time: a large trailer takes several writes.
    const Case cases[] = {
        { "cut inside the second fragment", 100, 1500, 1100 },
        { "cut just after a fragment's first bytes", 100, 2110, 2100 },
        { "cut inside the first fragment: the header alone stays", 100, 600, 100 },
        { "cut inside the trailer: the last fragment stays", 100, 4150, 4100 },
        { "cut in the trailer's second write", 100000, 4100 + 70000, 4100 },
    };
    qv::test::TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / ("cut" + std::to_string(n++) + ".mov");
        ASSERT_EQ(writeFragmentsUnderLimit(path, 1000, 4, c.trailer, c.limit), 0);
        EXPECT_EQ(std::filesystem::file_size(path), c.kept);
    }
}
