// The run's one connection to the display: on Linux, a bare X server (no other client) keeps its
// state while a session lives, and the calls follow DISPLAY to another server. Windows holds
// nothing.
#include <gtest/gtest.h>

#include <vector>

#include "platform/display_session.hpp"
#include "platform/screen.hpp"

#ifndef _WIN32
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tests/support/x_server_linux.hpp"

#include <X11/Xlib.h>
#endif

namespace mivo::platform {
namespace {

#ifdef _WIN32

TEST(DisplaySession, HoldsNothingOnWindows) {
    const DisplaySession session;
    EXPECT_EQ(DisplayMonitors(), (std::vector<Monitor>{{0, 0, 1024, 768, true}}));
}

#else

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using Connection = std::unique_ptr<Display, DisplayCloser>;

constexpr const char* kProbe = "MIVO_DISPLAY_SESSION_PROBE";

// A client of its own makes the probe atom and goes; the server resets when that was its last
// client, and an atom is gone after a reset.
// A server in the middle of its reset refuses a connection for a moment: tried for up to 5 s.
Connection Connect() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        Connection client(XOpenDisplay(nullptr));
        if (client) return client;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

void LeaveAProbe() {
    const Connection client = Connect();
    ASSERT_TRUE(client);
    XInternAtom(client.get(), kProbe, False);
    XSync(client.get(), False);
}

// Whether the probe atom is still there; a new connection waits for a reset under way.
bool ProbeKept() {
    const Connection client = Connect();
    return client && XInternAtom(client.get(), kProbe, True) != None;
}

TEST(DisplaySession, ABareServerKeepsItsStateWhileTheSessionLives) {
    test::XServer server(test::XvfbCommand(640, 480));  // resets after its last client
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", server.Name().c_str(), 1);
    {
        const DisplaySession session;
        LeaveAProbe();
        EXPECT_EQ(DisplayMonitors(), (std::vector<Monitor>{{0, 0, 640, 480, false}}));
        EXPECT_TRUE(ProbeKept());
    }
    // Without a session the same probe is gone: the server resets once it has seen its last
    // client go, which a connection made at once may come before, so it is looked for a while.
    LeaveAProbe();
    bool kept = true;
    for (int look = 0; look < 50 && kept; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kept = ProbeKept();
    }
    EXPECT_FALSE(kept) << "the server never reset after its last client";
}

TEST(DisplaySession, CallsFollowDisplayToAnotherServer) {
    test::XServer first(test::XvfbCommand(640, 480));
    test::XServer second(test::XvfbCommand(800, 600));
    ASSERT_FALSE(first.Name().empty() || second.Name().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", first.Name().c_str(), 1);
    const DisplaySession session;
    EXPECT_EQ(DisplayMonitors(), (std::vector<Monitor>{{0, 0, 640, 480, false}}));
    ::setenv("DISPLAY", second.Name().c_str(), 1);
    EXPECT_EQ(DisplayMonitors(), (std::vector<Monitor>{{0, 0, 800, 600, false}}));
    ::setenv("DISPLAY", ":4711", 1);  // no server there
    EXPECT_EQ(DisplayMonitors(), (std::vector<Monitor>{{0, 0, 1920, 1080, true}}));
    ::setenv("DISPLAY", first.Name().c_str(), 1);
    EXPECT_EQ(DisplayMonitors(), (std::vector<Monitor>{{0, 0, 640, 480, false}}));
    ::unsetenv("DISPLAY");
}

#endif

}  // namespace
}  // namespace mivo::platform
