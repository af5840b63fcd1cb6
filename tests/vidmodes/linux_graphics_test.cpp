/*
 * Runs LINUX_GRAPHICS against fixture trees and, in the TEST_F cases, against an X server,
 * checking its mode walk, its mouse detection and the full survey text. The constructor takes the
 * root to read from, whether an X server may be asked, and optionally which display. Modes can be
 * walked without init_graphics, whereas the mouse is read between init_graphics and end_graphics.
 */
#include "linux_graphics.h"

#include "fixture_tree.h"
#include "survey.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vidmodes {
namespace {

using testing::FIXTURE_TREE;

// Mode number 0 is the end mark of the walk, so an empty layer, whose first_mode is 0, gives an
// empty vector.
std::vector<std::uint16_t> walk_modes(GRAPHICS_LAYER& graphics) {
    std::vector<std::uint16_t> numbers;
    for (std::uint16_t mode = graphics.first_mode(); mode != 0; mode = graphics.next_mode(mode)) {
        numbers.push_back(mode);
    }
    return numbers;
}

// The 1920x1080 mode is reported by both the connector and the framebuffer, and twice by the
// connector, so any test using this tree also checks that it is listed once.
void write_laptop(const FIXTURE_TREE& tree) {
    tree.write("sys/class/drm/card0-eDP-1/status", "connected\n");
    tree.write("sys/class/drm/card0-eDP-1/modes", "1920x1080\n1920x1080\n1024x768\n640x480\n");
    tree.write("sys/class/graphics/fb0/bits_per_pixel", "32\n");
    tree.write("sys/class/graphics/fb0/virtual_size", "1920,1080\n");
    tree.write("sys/class/graphics/fb0/modes", "U:1920x1080p-60\n");
    tree.write("proc/bus/input/devices",
               "N: Name=\"Touchpad\"\nH: Handlers=mouse0 event5\nB: EV=b\n\n");
}

TEST(LinuxGraphics, WalksTheMergedModesInAscendingOrder) {
    FIXTURE_TREE tree;
    write_laptop(tree);
    tree.write("sys/class/graphics/fb1/bits_per_pixel", "8\n");
    tree.write("sys/class/graphics/fb1/virtual_size", "320,200\n");
    LINUX_GRAPHICS graphics(tree.root(), false);

    // 0x13 comes from fb1 alone (320x200 at 8 bits). 1920x1080 has no standard number and gets the
    // first extended one, 0x200.
    EXPECT_EQ(walk_modes(graphics), (std::vector<std::uint16_t>{0x13, 0x112, 0x118, 0x200}));
    const MODE_DESCRIPTION wide = graphics.describe_mode(0x200);
    EXPECT_EQ(wide.name, "Extended 1920x1080 16M colours");
    EXPECT_EQ(wide.width, 1920);
    EXPECT_EQ(wide.height, 1080);
    // An unknown number ends the walk and yields a placeholder description; neither call fails.
    EXPECT_EQ(graphics.next_mode(0x4444), 0);
    EXPECT_EQ(graphics.describe_mode(0x4444).name, "Unknown mode");
}

TEST(LinuxGraphics, InitialisationDetectsTheMouse) {
    FIXTURE_TREE with_mouse;
    write_laptop(with_mouse);
    LINUX_GRAPHICS graphics(with_mouse.root(), false);
    graphics.init_graphics();
    EXPECT_TRUE(graphics.mouse_present());
    graphics.end_graphics();

    FIXTURE_TREE bare;
    LINUX_GRAPHICS no_mouse(bare.root(), false);
    no_mouse.init_graphics();
    EXPECT_FALSE(no_mouse.mouse_present());
    no_mouse.end_graphics();
}

TEST(LinuxGraphics, SurveyOfAFixtureMachine) {
    FIXTURE_TREE tree;
    write_laptop(tree);
    LINUX_GRAPHICS graphics(tree.root(), false);
    std::ostringstream out;
    EXPECT_EQ(run_survey(graphics, out), 0);
    // The closing lines depend on each other: with a recommended mode the mouse line ends in a
    // full stop, without one it does not.
    EXPECT_EQ(out.str(),
              "Available Tarn graphics modes for DOS are:\n\n"
              " Mode Width Height   Colors  Palette Name\n"
              " 112H   640    480 16777216 16777216 VESA 640x480 16M colours\n"
              " 118H  1024    768 16777216 16777216 VESA 1024x768 16M colours\n"
              " 200H  1920   1080 16777216 16777216 Extended 1920x1080 16M colours\n"
              "\nThe recommended video mode is VESA 640x480 16M colours\n"
              "The mouse was found.\n");
}

TEST(LinuxGraphics, AMachineWithoutGraphicsGetsTheEmptyTable) {
    FIXTURE_TREE bare;
    LINUX_GRAPHICS graphics(bare.root(), false);
    std::ostringstream out;
    EXPECT_EQ(run_survey(graphics, out), 0);
    EXPECT_EQ(out.str(),
              "Available Tarn graphics modes for DOS are:\n\n"
              " Mode Width Height   Colors  Palette Name\n"
              "\nNo 640x480 mode detected - Select highest resolution available\n"
              "NO MOUSE WAS FOUND\n");
}

// A container: no graphics devices and no input devices of its own, an X
// server to draw on. Its screen size and its mouse come from the server.
using LinuxGraphicsOnAnXServer = testing::WithXvfb;

const char* const keyboard_only =
    "N: Name=\"AT Translated Set 2 keyboard\"\nH: Handlers=sysrq kbd event0 leds\nB: EV=120013\n\n";

TEST_F(LinuxGraphicsOnAnXServer, FindsTheMouseThroughTheServer) {
    // A kernel list that names only a keyboard must not keep the server from being asked, so both
    // runs expect the same text. The tree holds no graphics files, so the single 640x480 row can
    // only come from the server's screen.
    for (const bool kernel_list : {false, true}) {
        FIXTURE_TREE tree;
        if (kernel_list) tree.write("proc/bus/input/devices", keyboard_only);
        LINUX_GRAPHICS graphics(tree.root(), true, display());
        std::ostringstream out;
        EXPECT_EQ(run_survey(graphics, out), 0);
        EXPECT_EQ(out.str(),
                  "Available Tarn graphics modes for DOS are:\n\n"
                  " Mode Width Height   Colors  Palette Name\n"
                  " 112H   640    480 16777216 16777216 VESA 640x480 16M colours\n"
                  "\nThe recommended video mode is VESA 640x480 16M colours\n"
                  "The mouse was found.\n")
            << (kernel_list ? "with a kernel list of a keyboard" : "without a kernel list");
    }
}

TEST_F(LinuxGraphicsOnAnXServer, LeavesTheServerAloneWhenNotToAsk) {
    FIXTURE_TREE tree;
    // The display is given but the flag is false, so neither the server's mouse nor its screen may
    // show up: no mouse, and an empty mode walk.
    LINUX_GRAPHICS graphics(tree.root(), false, display());
    graphics.init_graphics();
    EXPECT_FALSE(graphics.mouse_present());
    graphics.end_graphics();
    EXPECT_EQ(graphics.first_mode(), 0);
}

TEST(LinuxGraphics, WithoutADisplayOnlyTheKernelListCounts) {
    FIXTURE_TREE keyboard;
    keyboard.write("proc/bus/input/devices", keyboard_only);
    FIXTURE_TREE mouse;
    write_laptop(mouse);
    // FIXTURE_TREE cannot be copied, so the pairs hold pointers to the two trees.
    for (const auto& [tree, found] : {std::pair{&keyboard, false}, std::pair{&mouse, true}}) {
        // No server is expected to answer on this display. Asking is allowed, but the failed
        // attempt must leave the result of the kernel list as it is, whether that found a mouse or
        // not.
        LINUX_GRAPHICS graphics(tree->root(), true, ":65000");
        graphics.init_graphics();
        EXPECT_EQ(graphics.mouse_present(), found);
        graphics.end_graphics();
    }
}

}  // namespace
}  // namespace vidmodes
