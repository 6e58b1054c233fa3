#pragma once
// An X server of the test's own managed by openbox (OpenboxXServer.h) and composited by picom
// with its shadows on (`picom --backend xrender -c`), as many users run it: picom draws a shadow
// around every window that does not ask for none, and paints its own grey desktop where no
// desktop picture is set. Ready once picom has registered as the screen's compositing manager
// (its own window, named "picom", is on the root); it starts composing a moment later, so a test
// that looks at the screen waits for picom's desktop. Header-only; picom, openbox and then the
// server are stopped when destroyed.
//
// A test program runs under one as a whole when CTest names the server "picom"
// (qv_test_also_on(picom ...), useTestXServer).

#include "ChildProcess.h"
#include "OpenboxXServer.h"
#include "TestSupport.h"

#include <chrono>
#include <memory>
#include <string>

namespace qv::test {

class PicomXServer {
public:
    PicomXServer()
    {
        if (m_managed.name().empty())
            return;
        if (runProgram({ "picom", "--version" }).exitCode != 0) {
            m_missing = "picom is not installed (scripts/deps installs it)";
            return;
        }
        m_picom = std::make_unique<ChildProcess>(std::vector<std::string> {
            "env", "DISPLAY=" + m_managed.name(), "picom", "--backend", "xrender", "-c" });
        const bool running = waitUntil(
            [&] {
                return runProgram(
                           { "xwininfo", "-display", m_managed.name(), "-root", "-children" })
                           .output.find("\"picom\": (\"picom\" \"picom\")")
                    != std::string::npos;
            },
            std::chrono::seconds(30));
        if (running)
            m_name = m_managed.name();
    }
    PicomXServer(const PicomXServer&) = delete;
    PicomXServer& operator=(const PicomXServer&) = delete;

    // ":N" once picom composites the server; empty when any of the three did not start.
    const std::string& name() const { return m_name; }
    // Why there is no server, where it is known.
    const std::string& missing() const { return m_missing; }

private:
    OpenboxXServer m_managed;
    std::unique_ptr<ChildProcess> m_picom; // stopped before openbox and the server
    std::string m_name;
    std::string m_missing;
};

} // namespace qv::test
