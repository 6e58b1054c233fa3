#pragma once
// The desktop file id of a desktop entry, as the Desktop Entry Specification defines it: its
// path below the "applications" folder it was found in, with "/" turned into "-" and without
// ".desktop" (applications/sub/app.desktop is "sub-app"). The capture layer names applications
// by it and the hidden-applications list stores it, so both must compute it here.
// Stateless; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

class DesktopFileId {
public:
    // The id of `file` found below `applicationsFolder`.
    static std::string of(
        const std::filesystem::path& file, const std::filesystem::path& applicationsFolder);
    // The id of `file` below the first of `applicationFolders` that holds it (the XDG ones when
    // none are given); a file outside all of them is named by its own folder: its file name
    // without ".desktop".
    static std::string of(const std::filesystem::path& file,
        const std::vector<std::filesystem::path>& applicationFolders = {});

    // Whether `file` reads as a desktop entry: a "[Desktop Entry]" group before any other.
    static bool isDesktopEntry(const std::filesystem::path& file);
};

} // namespace qv::platform
