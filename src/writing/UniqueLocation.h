#pragma once
// New files and folders of a recording never reuse what is already there: when the wanted
// name is taken, " (2)", " (3)", ... goes before the extension. Creation is atomic
// (mkdir / O_EXCL), so two recordings started in the same second get two places.

#include "platform/core/FileSystem.h"

#include <filesystem>
#include <string>

namespace qv {

// Creates a new folder "<stem><ext>" in `parent` (`ext` may be empty or ".qma"), with the
// parent's missing intermediate folders. Throws std::filesystem::filesystem_error.
std::filesystem::path createUniqueDirectory(
    const std::filesystem::path& parent, const std::string& stem, const std::string& ext);

// A path "<stem><ext>" in `parent` that does not exist yet.
using platform::unusedFilePath;

} // namespace qv
