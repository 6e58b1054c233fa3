#pragma once
// An X server of the test's own (Xvfb, 1920 by 1080 unless asked otherwise, RandR,
// MIT-SCREEN-SAVER), so that changing its monitors or its screen saver disturbs no other test.
// Header-only; stopped when destroyed.

#include "ChildProcess.h"

#include <string>

namespace qv::test {

class PrivateXServer {
public:
    // `screen` as Xvfb takes it: width x height x depth.
    explicit PrivateXServer(const std::string& screen = "1920x1080x24")
        : m_process({ "Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", screen, "+extension",
            "RANDR", "-nolisten", "tcp" })
    {
        // The server picks a free display and writes its number to standard output.
        const std::string display = m_process.readLine(std::chrono::seconds(20));
        if (!display.empty())
            m_name = ":" + display;
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& name() const { return m_name; }

private:
    ChildProcess m_process;
    std::string m_name;
};

} // namespace qv::test
