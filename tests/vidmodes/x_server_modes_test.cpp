#include "x_server_modes.h"

#include "xvfb_server.h"

#include <gtest/gtest.h>

namespace vidmodes {
namespace {

TEST(XServerModes, AnUnreachableDisplayGivesNoModes) {
    EXPECT_TRUE(read_x_server_modes(":65000").empty());
}

using XServerModesOfAServer = testing::WithXvfb;

TEST_F(XServerModesOfAServer, GivesTheScreenSizeAtTheScreensDepth) {
    // libXrandr (Debian libxrandr2) is needed to ask.
    EXPECT_EQ(read_x_server_modes(display()), (std::vector<DISPLAY_MODE>{{640, 480, 24}}));
}

}  // namespace
}  // namespace vidmodes
