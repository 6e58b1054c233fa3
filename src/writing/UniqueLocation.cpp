/*
 * Claims a new folder by trying numbered names until mkdir itself succeeds, with no separate check
 * that a name is free.
 */
#include "writing/UniqueLocation.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace qv {

namespace {
std::string candidate(const std::string& stem, const std::string& ext, int n)
{
    return n == 1 ? stem + ext : stem + " (" + std::to_string(n) + ")" + ext;
}
} // namespace

std::filesystem::path createUniqueDirectory(
    const std::filesystem::path& parent, const std::string& stem, const std::string& ext)
{
    std::filesystem::create_directories(parent);
    for (int n = 1;; ++n) {
        const auto path = parent / candidate(stem, ext, n);
        // EEXIST moves on to the next number, up to 10000; another error, or a taken 10000th name,
        // is thrown.
        if (::mkdir(path.c_str(), 0755) == 0)
            return path;
        if (errno != EEXIST || n >= 10000)
            throw std::filesystem::filesystem_error(
                "Cannot create folder", path, std::error_code(errno, std::generic_category()));
    }
}

} // namespace qv
