/*
 * Checks how single mode lines and whole sysfs trees turn into display modes. The parsing tests
 * hand expect_parses a parser and a table of texts with their expected sizes. The tree tests lay
 * out files in a FIXTURE_TREE, pass its root where the reader would otherwise get the real one,
 * and compare the complete returned list, so that order, merging and colour depth are checked
 * together. Each tree test has its own tree and depends on no other test.
 */
#include "display_modes.h"

#include "fixture_tree.h"

#include <gtest/gtest.h>

namespace vidmodes {
namespace {

using testing::FIXTURE_TREE;
using MODES = std::vector<DISPLAY_MODE>;

// An expected value of nullopt means that the parser must refuse the text.
struct PARSE_CASE {
    const char* text;
    std::optional<RESOLUTION> expected;
};

void expect_parses(std::optional<RESOLUTION> (*parse)(std::string_view),
                   const std::vector<PARSE_CASE>& cases) {
    for (const auto& [text, expected] : cases) {
        const auto parsed = parse(text);
        // ASSERT_EQ leaves only this helper, so a mismatch skips the rest of its table while the
        // calling test goes on.
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << '"' << text << '"';
        if (parsed) {
            EXPECT_EQ(parsed->width, expected->width) << text;
            EXPECT_EQ(parsed->height, expected->height) << text;
        }
    }
}

TEST(ModeLineParsing, DrmConnectorLines) {
    // The trailing i of an interlaced mode is dropped, so 1920x1080i gives the same size as
    // 1920x1080. A zero or negative width is refused, and so is 40000, although it would fit an
    // int; 99999999999 does not even fit 32 bits.
    expect_parses(parse_drm_mode_line, {
                                           {"1920x1080", RESOLUTION{1920, 1080}},
                                           {"1920x1080i", RESOLUTION{1920, 1080}},
                                           {"640x480", RESOLUTION{640, 480}},
                                           {"", std::nullopt},
                                           {"x480", std::nullopt},
                                           {"640x", std::nullopt},
                                           {"640-480", std::nullopt},
                                           {"0x480", std::nullopt},
                                           {"-640x480", std::nullopt},
                                           {"40000x480", std::nullopt},
                                           {"99999999999x1", std::nullopt},
                                       });
}

TEST(ModeLineParsing, FramebufferLines) {
    // The letter and colon in front are optional, and what follows the height is ignored:
    // U:1024x768p-60 gives 1024 by 768.
    expect_parses(parse_fb_mode_line, {
                                          {"U:1024x768p-60", RESOLUTION{1024, 768}},
                                          {"S:640x480p-75", RESOLUTION{640, 480}},
                                          {"D:1920x1080i-50", RESOLUTION{1920, 1080}},
                                          {"800x600", RESOLUTION{800, 600}},
                                          {"U:", std::nullopt},
                                          {"U:axb", std::nullopt},
                                      });
    // The virtual size separates its numbers with a comma, not an x, and may end in a line feed.
    expect_parses(parse_fb_virtual_size, {
                                             {"1024,768\n", RESOLUTION{1024, 768}},
                                             {"1024x768", std::nullopt},
                                             {"", std::nullopt},
                                         });
}

TEST(ColourDepth, ThirtyTwoBitPixelsCarryTwentyFourColourBits) {
    EXPECT_EQ(colour_depth_of(32), 24);
    EXPECT_EQ(colour_depth_of(24), 24);
    EXPECT_EQ(colour_depth_of(16), 16);
    EXPECT_EQ(colour_depth_of(8), 8);
    EXPECT_EQ(colour_depth_of(0), std::nullopt);
    EXPECT_EQ(colour_depth_of(64), std::nullopt);
}

TEST(DrmModes, ReadsConnectedConnectorsWithoutDuplicates) {
    FIXTURE_TREE tree;
    tree.write("sys/class/drm/version", "drm 1.1.0\n");
    tree.make_directory("sys/class/drm/card0");
    tree.write("sys/class/drm/card0-HDMI-A-1/status", "connected\n");
    tree.write("sys/class/drm/card0-HDMI-A-1/modes",
               "1920x1080\n1920x1080\n1280x1024\n1920x1080i\n640x480\n");
    // A connector without a status file still counts; only card0-VGA-1, which says disconnected,
    // is left out, so 1600x1200 must not appear below. The unreadable and empty lines are skipped
    // without losing the modes before them.
    tree.write("sys/class/drm/card0-DP-1/modes", "1280x1024\n800x600\ngarbage\n\n");
    tree.write("sys/class/drm/card0-VGA-1/status", "disconnected\n");
    tree.write("sys/class/drm/card0-VGA-1/modes", "1600x1200\n");

    EXPECT_EQ(read_drm_modes(tree.root()),
              (MODES{{640, 480, 24}, {800, 600, 24}, {1280, 1024, 24}, {1920, 1080, 24}}));
}

TEST(FramebufferModes, ReadsModesAndVirtualSizeAtTheDevicesDepth) {
    FIXTURE_TREE tree;
    tree.write("sys/class/graphics/fb0/bits_per_pixel", "32\n");
    tree.write("sys/class/graphics/fb0/modes", "U:1024x768p-60\nU:1024x768p-75\nS:640x480p-60\n");
    tree.write("sys/class/graphics/fb0/virtual_size", "1280,1024\n");
    // With no modes file, the virtual size alone supplies the mode, here at 16 bits.
    tree.write("sys/class/graphics/fb1/bits_per_pixel", "16\n");
    tree.write("sys/class/graphics/fb1/virtual_size", "640,480\n");
    // Without a readable depth nothing can be said about its colours.
    tree.write("sys/class/graphics/fb2/bits_per_pixel", "lots\n");
    tree.write("sys/class/graphics/fb2/virtual_size", "800,600\n");
    tree.write("sys/class/graphics/fbcon/virtual_size", "800,600\n");

    // The two refresh rates of 1024x768 merge into one mode, while 640x480 stays twice because its
    // depths differ, the lower depth first.
    EXPECT_EQ(read_framebuffer_modes(tree.root()),
              (MODES{{640, 480, 16}, {640, 480, 24}, {1024, 768, 24}, {1280, 1024, 24}}));
}

TEST(SysfsModes, AMachineWithoutGraphicsHasNoModes) {
    FIXTURE_TREE tree;
    EXPECT_TRUE(read_drm_modes(tree.root()).empty());
    EXPECT_TRUE(read_framebuffer_modes(tree.root()).empty());
    EXPECT_TRUE(read_drm_modes(tree.root() / "does-not-exist").empty());
}

}  // namespace
}  // namespace vidmodes
