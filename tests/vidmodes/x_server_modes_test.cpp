#include "x_server_modes.h"

#include <gtest/gtest.h>

namespace vidmodes {
namespace {

TEST(XServerModes, AnUnreachableDisplayGivesNoModes) {
    EXPECT_TRUE(read_x_server_modes(":65000").empty());
}

}  // namespace
}  // namespace vidmodes
