/*
 * Computes desktop file ids and checks whether a file is a desktop entry. The overload taking a
 * folder list normalizes the paths, picks the folder and leaves the naming to the single-folder
 * overload, which works on the path text alone and expects both paths in the same form.
 */
#include "platform/desktop/DesktopFileId.h"

#include "platform/desktop/XdgPaths.h"

#include <algorithm>
#include <fstream>

namespace qv::platform {
namespace {

constexpr std::string_view kExtension = ".desktop";

// Absolute and without "." or ".." parts, so a chosen file and a folder from the environment
// compare as paths.
std::filesystem::path normal(const std::filesystem::path& path)
{
    std::error_code ignored;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored)
        .lexically_normal();
}

} // namespace

std::string DesktopFileId::of(
    const std::filesystem::path& file, const std::filesystem::path& applicationsFolder)
{
    std::string id = file.lexically_relative(applicationsFolder).generic_string();
    std::replace(id.begin(), id.end(), '/', '-');
    if (id.size() >= kExtension.size() && id.ends_with(kExtension))
        id.resize(id.size() - kExtension.size());
    return id;
}

std::string DesktopFileId::of(
    const std::filesystem::path& file, const std::vector<std::filesystem::path>& given)
{
    const auto folders = given.empty() ? XdgPaths::applicationFolders() : given;
    const auto path = normal(file);
    for (const auto& folder : folders) {
        const auto base = normal(folder);
        const auto relative = path.lexically_relative(base);
        // A relative path starting with ".." means the file lies outside: /home/u/x.desktop
        // against /usr/share/applications gives "../../../home/u/x.desktop". An empty one means
        // the two could not be compared.
        if (!relative.empty() && *relative.begin() != "..")
            return of(path, base);
    }
    return of(path, path.parent_path());
}

bool DesktopFileId::isDesktopEntry(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // Accepts files with CRLF line ends, where getline() leaves the "\r".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        // The first line that is neither blank nor a comment decides; a file without one is no
        // entry.
        return line == "[Desktop Entry]";
    }
    return false;
}

} // namespace qv::platform
