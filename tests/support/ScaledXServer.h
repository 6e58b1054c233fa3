#pragma once
// An X server of the test's own showing a scaled desktop, as a laptop's high-density screen
// does: Xvfb of the given size whose resources say `Xft.dpi` (192 gives the toolkit scale 2, 144
// gives 1.5), bare or managed by openbox. The resource is on the server before the test
// program's application connects, which reads it once. Header-only; stopped when destroyed.
//
// A test program runs under one as a whole when CTest names the server "scale2", "scale15",
// "scale2openbox" or "scale15openbox" (qv_test_also_on, useTestXServer).

#include "OpenboxXServer.h"
#include "PrivateXServer.h"
#include "TestSupport.h"

#include <memory>
#include <string>

namespace qv::test {

class ScaledXServer {
public:
    // `screen` as PrivateXServer takes it.
    ScaledXServer(const std::string& screen, int dpi, bool managed)
    {
        std::string server;
        if (managed) {
            m_managed
                = std::make_unique<OpenboxXServer>(OpenboxXServer::kDefaultWorkspaces, screen);
            server = m_managed->name();
        } else {
            m_bare = std::make_unique<PrivateXServer>(screen);
            server = m_bare->name();
        }
        if (server.empty())
            return;
        const std::string value = std::to_string(dpi);
        runProgram(
            { "sh", "-c", "echo 'Xft.dpi: " + value + "' | xrdb -display " + server + " -merge" });
        // The server lists it as "Xft.dpi:<tab>192".
        if (runProgram({ "xrdb", "-display", server, "-query" }).output.find("Xft.dpi:\t" + value)
            != std::string::npos)
            m_name = server;
    }
    ScaledXServer(const ScaledXServer&) = delete;
    ScaledXServer& operator=(const ScaledXServer&) = delete;

    // ":N" once the server runs (under openbox when asked) with its resource; empty otherwise.
    const std::string& name() const { return m_name; }

private:
    std::unique_ptr<PrivateXServer> m_bare;
    std::unique_ptr<OpenboxXServer> m_managed;
    std::string m_name;
};

} // namespace qv::test
