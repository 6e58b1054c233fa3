#include "metadata/CursorSpillFile.h"

#include "metadata/MetadataLogging.h"
#include "model/Uuid.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

std::string errorText(int code)
{
    return std::strerror(code);
}

void putLittleEndian(double value, std::byte* out)
{
    auto bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::byte>((bits >> (8 * i)) & 0xff);
}

double getLittleEndian(const std::byte* in)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(in[i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

constexpr std::string_view kPrefix = "cursor_positions_";
constexpr std::string_view kSuffix = ".bin";

// Whether `name` is one that create() makes: the prefix, a canonical UUID, the suffix.
bool isSpillFileName(std::string_view name)
{
    constexpr std::size_t uuidLength = 36;
    if (name.size() != kPrefix.size() + uuidLength + kSuffix.size() || !name.starts_with(kPrefix)
        || !name.ends_with(kSuffix))
        return false;
    return Uuid::fromString(name.substr(kPrefix.size(), uuidLength)).has_value();
}

int lockWithoutWaiting(int fd)
{
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result;
}

bool isFolder(const char* path)
{
    struct stat st { };
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::filesystem::path CursorSpillFile::defaultFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); isFolder(runtime))
        return runtime;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        return tmp;
    return "/tmp";
}

std::unique_ptr<CursorSpillFile> CursorSpillFile::create(
    const std::filesystem::path& folder, std::string& error)
{
    // A launch's sweep may take a file in the moment between its creation and its lock, and
    // remove it: the lock then holds a file without a name, and a new name is made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto path
            = folder / (std::string(kPrefix) + Uuid::create().toString() + std::string(kSuffix));
        // Exclusive and without following links: in a shared folder a name someone else made
        // first, or a link planted there, must fail rather than be written through.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = errorText(errno);
            return nullptr;
        }
        struct stat st { };
        if (lockWithoutWaiting(fd) != 0 || ::fstat(fd, &st) != 0) {
            error = errorText(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return nullptr;
        }
        if (st.st_nlink > 0)
            return std::unique_ptr<CursorSpillFile>(new CursorSpillFile(fd, std::move(path)));
        ::close(fd);
    }
    error = errorText(ENOENT);
    return nullptr;
}

std::size_t CursorSpillFile::removeAbandoned(const std::filesystem::path& folder)
{
    std::size_t removed = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (!isSpillFileName(it->path().filename().string()))
            continue;
        // Opened without following a link and without waiting on a special file; a lock taken
        // at once means no process has the file open any more.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st { };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && lockWithoutWaiting(fd) == 0 && ::unlink(it->path().c_str()) == 0) {
            qCInfo(lcMetadata()).noquote()
                << "Removed the cursor spill file of an ended recording:" << it->path().c_str();
            ++removed;
        }
        ::close(fd);
    }
    return removed;
}

CursorSpillFile::~CursorSpillFile()
{
    close();
}

void CursorSpillFile::encode(const Record& record, std::byte* out)
{
    putLittleEndian(record.timestamp, out);
    putLittleEndian(record.x, out + 8);
    putLittleEndian(record.y, out + 16);
}

CursorSpillFile::Record CursorSpillFile::decode(const std::byte* in)
{
    return { getLittleEndian(in), getLittleEndian(in + 8), getLittleEndian(in + 16) };
}

std::optional<std::string> CursorSpillFile::append(std::span<const Record> records)
{
    if (m_fd < 0)
        return errorText(EBADF);
    if (records.empty())
        return std::nullopt;

    std::vector<std::byte> bytes(records.size() * kRecordSize);
    for (std::size_t i = 0; i < records.size(); ++i)
        encode(records[i], bytes.data() + i * kRecordSize);

    const off_t start = static_cast<off_t>(m_recordCount * kRecordSize);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(
            m_fd, bytes.data() + done, bytes.size() - done, start + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int code = n < 0 ? errno : ENOSPC;
            // Cut back what this attempt left behind: the caller keeps these samples and will
            // write them again, and the reader takes every whole record of the file.
            while (::ftruncate(m_fd, start) != 0 && errno == EINTR) { }
            return errorText(code);
        }
        done += static_cast<std::size_t>(n);
    }
    m_recordCount += records.size();
    return std::nullopt;
}

std::optional<std::vector<CursorSpillFile::Record>> CursorSpillFile::readAll(
    std::string& error, std::size_t reserveExtra) const
{
    if (m_fd < 0) {
        error = errorText(EBADF);
        return std::nullopt;
    }
    struct stat st { };
    if (::fstat(m_fd, &st) != 0) {
        error = errorText(errno);
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    std::vector<std::byte> bytes(size);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(m_fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errorText(errno);
            return std::nullopt;
        }
        if (n == 0)
            break; // shrank under us: take what is there
        done += static_cast<std::size_t>(n);
    }

    const std::size_t count = done / kRecordSize;
    std::vector<Record> records;
    records.reserve(count + reserveExtra);
    for (std::size_t i = 0; i < count; ++i)
        records.push_back(decode(bytes.data() + i * kRecordSize));
    return records;
}

std::optional<std::string> CursorSpillFile::close()
{
    if (m_fd < 0)
        return std::nullopt;
    int result = ::close(m_fd);
    int code = errno;
    m_fd = -1; // released even when close reports an error
    if (result != 0)
        return errorText(code);
    return std::nullopt;
}

void CursorSpillFile::remove() const
{
    ::unlink(m_path.c_str());
}

} // namespace qv
