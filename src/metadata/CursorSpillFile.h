#pragma once
// The cursor spill file of one recording: fixed 24-byte records (time, x, y as little-endian
// doubles), no header, in recording order. The metadata recorder spills its sample buffer here
// so that a long recording does not keep every sample in memory, and reads it back at stop.
//
// The file lives in a per-user temporary folder that other users may share, so it is created
// exclusively (never following a planted link) with mode 0600, and read back through the same
// descriptor rather than by reopening its path. While it is open its descriptor holds an
// exclusive lock (flock), which the kernel lets go when the process ends however it ends: a
// later launch tells the file of a process killed mid-recording from a running one by it.
//
// Thread: the thread of its owner (the metadata recorder, main thread); no lock.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv {

class CursorSpillFile {
public:
    struct Record {
        double timestamp = 0;
        double x = 0;
        double y = 0;
    };

    static constexpr std::size_t kRecordSize = 24;

    // $XDG_RUNTIME_DIR when it names a folder, else $TMPDIR when set, else /tmp.
    static std::filesystem::path defaultFolder();

    // Creates the empty file "cursor_positions_<UUID>.bin" in `folder`, open for reading and
    // writing and locked. On failure returns null and sets `error` to the system's description.
    static std::unique_ptr<CursorSpillFile> create(
        const std::filesystem::path& folder, std::string& error);

    // Removes from `folder` the spill files that this user's processes left when they ended
    // without their stop (killed, crashed): regular files named as create() names them, owned
    // by this user, that no process holds open. Another user's files, a running recording's and
    // any other name stay. Returns how many it removed.
    static std::size_t removeAbandoned(const std::filesystem::path& folder);

    // Closes the descriptor; the file stays on disk.
    ~CursorSpillFile();
    CursorSpillFile(const CursorSpillFile&) = delete;
    CursorSpillFile& operator=(const CursorSpillFile&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string fileName() const { return m_path.filename().string(); }
    bool isOpen() const { return m_fd >= 0; }
    // Records this object has written and vouches for.
    std::size_t recordCount() const { return m_recordCount; }

    // Appends the records after those already counted. On failure the file is cut back to the
    // counted records, so a retry never leaves a record twice, and the error is returned.
    std::optional<std::string> append(std::span<const Record> records);

    // Every whole record of the file, in file order; bytes of an incomplete last record are
    // ignored. Reads through the open descriptor; nullopt with `error` set when that fails.
    std::optional<std::vector<Record>> readAll(
        std::string& error, std::size_t reserveExtra = 0) const;

    // Closes the descriptor (idempotent), which lets go of the lock. Returns the error of a
    // failed close; the descriptor is released either way, as the system does.
    std::optional<std::string> close();

    // Removes the file from disk; failures are ignored.
    void remove() const;

    static void encode(const Record& record, std::byte* out);
    static Record decode(const std::byte* in);

private:
    CursorSpillFile(int fd, std::filesystem::path path)
        : m_fd(fd)
        , m_path(std::move(path))
    {
    }

    int m_fd = -1;
    std::filesystem::path m_path;
    std::size_t m_recordCount = 0;
};

} // namespace qv
