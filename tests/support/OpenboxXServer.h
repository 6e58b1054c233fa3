#pragma once
// An X server of the test's own managed by openbox, a real EWMH window manager, with several
// workspaces: managed windows get frames, focus, stacking layers and a workspace as on a user's
// desktop. openbox reads a configuration written here (the workspaces, clicks that focus and
// raise, nothing else of the user's or the system's). Ready once openbox has taken the screen
// (_NET_SUPPORTING_WM_CHECK on the root) and published its workspaces. Header-only; openbox
// and then the server are stopped when destroyed.
//
// A test program runs under one as a whole when CTest names the server "openbox"
// (qv_test_also_on(openbox ...), useTestXServer); a test may also start one of its own.

#include "ChildProcess.h"
#include "PrivateXServer.h"
#include "TestSupport.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace qv::test {

class OpenboxXServer {
public:
    static constexpr int kDefaultWorkspaces = 2;

    // `screen` as PrivateXServer takes it.
    explicit OpenboxXServer(
        int workspaces = kDefaultWorkspaces, const std::string& screen = "1920x1080x24")
        : m_server(screen)
    {
        if (m_server.name().empty())
            return;
        const auto config = m_config / "rc.xml";
        std::ofstream(config) << configuration(workspaces);
        m_openbox = std::make_unique<ChildProcess>(
            std::vector<std::string> { "env", "DISPLAY=" + m_server.name(), "openbox",
                "--sm-disable", "--config-file", config.string() });
        // openbox names its check window on the root first and its workspaces once it runs.
        const bool running = waitUntil(
            [&] {
                const std::string root
                    = runProgram({ "xprop", "-display", m_server.name(), "-root",
                                     "_NET_SUPPORTING_WM_CHECK", "_NET_NUMBER_OF_DESKTOPS" })
                          .output;
                return root.find("_NET_SUPPORTING_WM_CHECK(WINDOW): window id") != std::string::npos
                    && root.find(
                           "_NET_NUMBER_OF_DESKTOPS(CARDINAL) = " + std::to_string(workspaces))
                    != std::string::npos;
            },
            std::chrono::seconds(30));
        if (running)
            m_name = m_server.name();
    }
    OpenboxXServer(const OpenboxXServer&) = delete;
    OpenboxXServer& operator=(const OpenboxXServer&) = delete;

    // ":N" once openbox manages the server; empty when either did not start.
    const std::string& name() const { return m_name; }

private:
    // New windows take the focus, a click focuses and raises, and a right press on the desktop
    // opens the root menu, as in openbox's own default configuration; no keys are bound, so
    // typed keys all reach the windows. A press is bound in the client's context, which openbox
    // hands on to the window: bound in the frame's context (the whole window, client included)
    // it kept every click for itself.
    static std::string configuration(int workspaces)
    {
        std::string names;
        for (int i = 1; i <= workspaces; ++i)
            names += "<name>Workspace " + std::to_string(i) + "</name>";
        const std::string focusAndRaise
            = "<mousebind button=\"Left\" action=\"Press\"><action name=\"Focus\"/>"
              "<action name=\"Raise\"/></mousebind>";
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
               "<focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>"
               "<desktops><number>"
            + std::to_string(workspaces) + "</number><firstdesk>1</firstdesk><names>" + names
            + "</names><popupTime>0</popupTime></desktops>"
              "<mouse><context name=\"Client\">"
            + focusAndRaise + "</context><context name=\"Titlebar\">" + focusAndRaise
            + "<mousebind button=\"Left\" action=\"Drag\"><action name=\"Move\"/></mousebind>"
              "</context><context name=\"Root\">"
              "<mousebind button=\"Right\" action=\"Press\"><action name=\"ShowMenu\">"
              "<menu>root-menu</menu></action></mousebind></context></mouse>"
              "</openbox_config>\n";
    }

    PrivateXServer m_server;
    TempDir m_config;
    std::unique_ptr<ChildProcess> m_openbox; // stopped before the server
    std::string m_name;
};

} // namespace qv::test
