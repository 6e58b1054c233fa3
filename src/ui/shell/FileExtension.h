#pragma once
// A file's extension as the preview decides what a file is: without its dot, in lower case.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

namespace qv::ui {

inline std::string lowerExtension(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace qv::ui
