#pragma once
// Byte counts as a file manager shows them: decimal units (1 KB = 1000 bytes), never plain
// bytes: "Zero KB", "345 KB", "1.2 MB", "2.15 GB".

#include <cstdint>
#include <string>

namespace qv {

std::string formattedFileSize(int64_t bytes);

} // namespace qv
