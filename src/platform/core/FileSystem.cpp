/*
 * Wraps system calls, std::filesystem and Qt's image reader into small independent queries that
 * keep no state. Answers describe the moment of the call, so a later open or write can still fail.
 * Byte counts pass from fileSize through formattedByteCount to become display text.
 */
#include "platform/core/FileSystem.h"

#include <QImageReader>
#include <QString>

#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qv::platform {

bool isWritable(const std::filesystem::path& path)
{
    return ::access(path.c_str(), W_OK) == 0;
}

std::optional<int64_t> availableDiskSpace(const std::filesystem::path& path)
{
    struct statvfs info { };
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail counts in f_frsize units, with f_bsize standing in when that is 0: 1000 blocks of
    // 4096 give 4,096,000 bytes.
    const auto unit = static_cast<int64_t>(info.f_frsize ? info.f_frsize : info.f_bsize);
    return static_cast<int64_t>(info.f_bavail) * unit;
}

bool isDirectory(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::optional<int64_t> fileSize(const std::filesystem::path& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<int64_t>(info.st_size);
}

std::string formattedByteCount(int64_t bytes)
{
    if (bytes == 0)
        return "Zero KB";
    const double magnitude = std::fabs(static_cast<double>(bytes));
    if (magnitude < 1000)
        return std::to_string(bytes) + (magnitude == 1 ? " byte" : " bytes");
    // Decimal units; more fraction digits as the unit grows, trailing zeros dropped.
    static constexpr const char* kUnits[] = { "KB", "MB", "GB", "TB", "PB", "EB" };
    static constexpr int kDigits[] = { 0, 1, 2, 2, 2, 2 };
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    // The limit is 999.5 because KB are shown without decimals: 999,500 bytes would print as "1000
    // KB", so it moves up and prints "1 MB".
    while (std::fabs(value) >= 999.5 && unit < 5) {
        value /= 1000.0;
        ++unit;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", kDigits[unit], value);
    std::string number(text);
    // Zeros are cut only after a decimal point; otherwise "120" would become "12".
    if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.')
            number.pop_back();
    }
    return number + " " + kUnits[unit];
}

std::string formattedFileSize(const std::filesystem::path& path)
{
    const auto size = fileSize(path);
    return size ? formattedByteCount(*size) : "Unknown";
}

std::optional<std::filesystem::path> containedPath(
    const std::filesystem::path& folder, const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path root = std::filesystem::canonical(folder, error);
    if (error)
        return std::nullopt;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error)
        return std::nullopt;
    // Walks both resolved paths together; real must begin with every component of root. The folder
    // itself passes as well.
    auto r = root.begin();
    auto p = real.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == real.end() || *p != *r)
            return std::nullopt;
    }
    return real;
}

bool isReadableImageFile(const std::filesystem::path& path)
{
    std::error_code error;
    // Tested before opening, since opening a pipe could block.
    if (!std::filesystem::is_regular_file(path, error) || ::access(path.c_str(), R_OK) != 0)
        return false;
    QImageReader reader(QString::fromStdString(path.string()));
    // canRead only looks at the start of the data, so the image is decoded in full to catch a
    // damaged file.
    return reader.canRead() && !reader.read().isNull();
}

std::filesystem::path url(std::string_view path)
{
    return std::filesystem::path(path);
}

std::filesystem::path unusedFilePath(
    const std::filesystem::path& parent, const std::string& stem, const std::string& ext)
{
    for (int n = 1;; ++n) {
        const auto path
            = parent / (n == 1 ? stem + ext : stem + " (" + std::to_string(n) + ")" + ext);
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link counts as a taken name. The
        // search ends at 10000 and returns that name, taken or not.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)) || n >= 10000)
            return path;
    }
}

} // namespace qv::platform
