/*
 * Checks how build_mode_catalogue turns reported display modes into numbered, named descriptions,
 * and how colour counts are shortened for those names. Modes with a standard number keep it; the
 * rest are merged, sorted and numbered upwards from 0x200, so the tests compare both the numbers
 * and the order of the result.
 */
#include "mode_catalogue.h"

#include <gtest/gtest.h>

namespace vidmodes {
namespace {

TEST(ModeCatalogue, StandardModesKeepTheirWellKnownNumbers) {
    struct CASE {
        DISPLAY_MODE mode;
        std::uint16_t number;
        const char* name;
        std::int32_t colours;
        std::int32_t palette;
    };
    // The colour count is 2 to the power of the depth, so 15 bits give 32768. Up to 8 bits the
    // palette size is 16777216, as the colours are picked from a larger range; from 15 bits on it
    // equals the colour count.
    const std::vector<CASE> cases = {
        {{640, 480, 4}, 0x12, "VGA 640x480 16 colours", 16, 16777216},
        {{320, 200, 8}, 0x13, "VGA 320x200 256 colours", 256, 16777216},
        {{640, 480, 8}, 0x101, "VESA 640x480 256 colours", 256, 16777216},
        {{800, 600, 8}, 0x103, "VESA 800x600 256 colours", 256, 16777216},
        {{1024, 768, 8}, 0x105, "VESA 1024x768 256 colours", 256, 16777216},
        {{1280, 1024, 8}, 0x107, "VESA 1280x1024 256 colours", 256, 16777216},
        {{640, 480, 15}, 0x110, "VESA 640x480 32K colours", 32768, 32768},
        {{640, 480, 16}, 0x111, "VESA 640x480 64K colours", 65536, 65536},
        {{640, 480, 24}, 0x112, "VESA 640x480 16M colours", 16777216, 16777216},
        {{1024, 768, 24}, 0x118, "VESA 1024x768 16M colours", 16777216, 16777216},
        {{1280, 1024, 15}, 0x119, "VESA 1280x1024 32K colours", 32768, 32768},
    };
    for (const auto& c : cases) {
        const auto catalogue = build_mode_catalogue({c.mode});
        // It has to be an ASSERT, because front() on an empty catalogue is undefined.
        ASSERT_EQ(catalogue.size(), 1u) << c.name;
        const MODE_DESCRIPTION& described = catalogue.front();
        EXPECT_EQ(described.mode_number, c.number) << c.name;
        EXPECT_EQ(described.name, c.name);
        EXPECT_EQ(described.width, c.mode.width) << c.name;
        EXPECT_EQ(described.height, c.mode.height) << c.name;
        EXPECT_EQ(described.colours, c.colours) << c.name;
        EXPECT_EQ(described.palette_size, c.palette) << c.name;
    }
}

TEST(ModeCatalogue, OtherModesAreNumberedFrom200HInSizeAndDepthOrder) {
    const std::vector<DISPLAY_MODE> reported = {
        {1920, 1080, 24}, {640, 480, 24}, {1366, 768, 24}, {1920, 1080, 16}, {1366, 768, 24},
    };
    const auto catalogue = build_mode_catalogue(reported);
    // Five reported modes leave four, since 1366x768 came twice. 640x480 keeps 0x112 and uses up
    // no extended number, so the next mode starts at 0x200.
    ASSERT_EQ(catalogue.size(), 4u);
    EXPECT_EQ(catalogue[0].mode_number, 0x112);
    EXPECT_EQ(catalogue[1].mode_number, 0x200);
    EXPECT_EQ(catalogue[1].name, "Extended 1366x768 16M colours");
    EXPECT_EQ(catalogue[2].mode_number, 0x201);
    EXPECT_EQ(catalogue[2].name, "Extended 1920x1080 64K colours");
    EXPECT_EQ(catalogue[3].mode_number, 0x202);
    EXPECT_EQ(catalogue[3].name, "Extended 1920x1080 16M colours");

    // The numbers depend on the set of modes, not on the order they came in.
    std::vector<DISPLAY_MODE> reversed(reported.rbegin(), reported.rend());
    const auto again = build_mode_catalogue(reversed);
    ASSERT_EQ(again.size(), catalogue.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].mode_number, catalogue[i].mode_number);
        EXPECT_EQ(again[i].name, catalogue[i].name);
    }
}

TEST(ModeCatalogue, DropsModesTheTableCannotHold) {
    // In turn: zero width, a height beyond 32767, no depth, and depth 32. The last is a pixel
    // size, which colour_depth_of turns into 24 before a mode gets here.
    EXPECT_TRUE(build_mode_catalogue({{0, 480, 8}, {640, 40000, 8}, {640, 480, 0}, {640, 480, 32}})
                    .empty());
}

TEST(ModeCatalogue, ColourCountsReadShort) {
    EXPECT_EQ(colour_count_text(2), "2");
    EXPECT_EQ(colour_count_text(256), "256");
    // Not every multiple of 1024 is shortened: 4096 stays in full, while 32768 / 1024 gives 32K
    // and 16777216 / 1048576 gives 16M.
    EXPECT_EQ(colour_count_text(4096), "4096");
    EXPECT_EQ(colour_count_text(32768), "32K");
    EXPECT_EQ(colour_count_text(65536), "64K");
    EXPECT_EQ(colour_count_text(16777216), "16M");
}

}  // namespace
}  // namespace vidmodes
