// Whether a compositing manager runs, asked of the screen the display name points at: on an X
// server of the test's own with two screens (claiming the selection on the shared one would
// change what every other test on it sees), a manager on the second screen is seen there only.
#include "platform/x11/Compositing.h"

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace qv::platform;

namespace {

// Xvfb with two small screens; it writes its display number to the pipe once it listens.
class TwoScreenXServer {
public:
    TwoScreenXServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
                "-screen", "0", "320x240x24", "-screen", "1", "320x240x24", nullptr);
            _exit(127);
        }
        close(fds[1]);
        char text[32] = {};
        std::size_t got = 0;
        while (got < sizeof text - 1) {
            const ssize_t n = read(fds[0], text + got, sizeof text - 1 - got);
            if (n <= 0 || std::memchr(text, '\n', got + std::size_t(n)))
                break;
            got += std::size_t(n);
        }
        close(fds[0]);
        if (std::strlen(text) > 0)
            m_name = ":" + std::string(text, std::strcspn(text, "\n"));
    }
    ~TwoScreenXServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

} // namespace

TEST(Compositing, AsksTheScreenTheDisplayNamePointsAt)
{
    TwoScreenXServer server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    const std::string first = server.name() + ".0", second = server.name() + ".1";
    EXPECT_FALSE(hasCompositingManager(first));
    EXPECT_FALSE(hasCompositingManager(second));

    // A manager for the second screen owns _NET_WM_CM_S1 with a window of its own.
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(second.c_str(), &screenNumber);
    ASSERT_FALSE(xcb_connection_has_error(c));
    ASSERT_EQ(screenNumber, 1);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    xcb_screen_next(&it);
    const uint32_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, it.data->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char* name = "_NET_WM_CM_S1";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_set_selection_owner(c, owner, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the server has it

    EXPECT_TRUE(hasCompositingManager(second));
    EXPECT_FALSE(hasCompositingManager(first));
    xcb_disconnect(c);
}
