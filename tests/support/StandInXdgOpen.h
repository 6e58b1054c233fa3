#pragma once
// The desktop's launcher made observable: while it lives, PATH leads first to a folder of the
// test's own holding an xdg-open that appends "<argument count>|<first argument>" and a line
// end to log(), or (`present` false) holding nothing, so that no launcher can be started. With
// a `status` it then fails as xdg-open does where nothing opens the file (3: "no method
// available"). Header-only; PATH is put back when it goes.

#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace qv::test {

class StandInXdgOpen {
public:
    explicit StandInXdgOpen(const TempDir& dir, bool present = true, int status = 0)
        : m_bin(dir / (present ? "launcher-bin" : "empty-bin"))
        , m_log(dir / "opened.txt")
        , m_path(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        std::filesystem::create_directory(m_bin);
        if (present) {
            std::ofstream script(m_bin / "xdg-open");
            script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << m_log.string() << "'\n";
            if (status != 0)
                script << "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit "
                       << status << "\n";
            script.close();
            ::chmod((m_bin / "xdg-open").c_str(), 0755);
        }
        ::setenv("PATH", (present ? m_bin.string() + ":" + m_path : m_bin.string()).c_str(), 1);
    }
    ~StandInXdgOpen() { ::setenv("PATH", m_path.c_str(), 1); }
    StandInXdgOpen(const StandInXdgOpen&) = delete;
    StandInXdgOpen& operator=(const StandInXdgOpen&) = delete;

    const std::filesystem::path& log() const { return m_log; }
    // What the stand-in was given so far.
    std::string opened() const
    {
        std::ifstream in(m_log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_bin, m_log;
    std::string m_path;
};

} // namespace qv::test
