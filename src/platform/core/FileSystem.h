#pragma once
// File-system questions the recording flow asks before it writes: may we write there, how much
// room is left, how big is a file, which name is still free. Every failure is an absent answer,
// never an exception. Thread: any.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// The caller may write at the path (access(2) with W_OK, as the process's own user).
bool isWritable(const std::filesystem::path& path);
// Bytes an unprivileged user may still use on the path's file system (statvfs f_bavail);
// absent when the file system cannot be asked.
std::optional<int64_t> availableDiskSpace(const std::filesystem::path& path);
// The item exists and is a folder (a link to a folder counts).
bool isDirectory(const std::filesystem::path& path);
// The item's size in bytes; absent when it cannot be read.
std::optional<int64_t> fileSize(const std::filesystem::path& path);
// "Unknown" without a size, else the size in decimal units as file managers show it
// ("Zero KB", "1 byte", "532 bytes", "12 KB", "1.5 MB", "2.35 GB").
std::string formattedFileSize(const std::filesystem::path& path);
std::string formattedByteCount(int64_t bytes);
// Where `path` really lies (symlinks and ".." resolved) when that is inside `folder` (resolved
// too) and the item exists; nothing otherwise. A file named by a manifest or a metadata file is
// opened only through this check. Compared by whole path components, so "/a/rec-other" is not
// inside "/a/rec".
std::optional<std::filesystem::path> containedPath(
    const std::filesystem::path& folder, const std::filesystem::path& path);
// The user's own picture: a readable regular file (links followed) that decodes as an image.
bool isReadableImageFile(const std::filesystem::path& path);
// A location from a file-system path text.
std::filesystem::path url(std::string_view path);
// A path "<stem><ext>" in `parent` that does not exist yet: when the name is taken, " (2)",
// " (3)", ... goes before the extension. The writer then creates it exclusively, so a race is
// an error, not an overwrite.
std::filesystem::path unusedFilePath(
    const std::filesystem::path& parent, const std::string& stem, const std::string& ext);

} // namespace qv::platform
