/*
 * Checks the text and exit status of run_survey and the layout of single mode rows, without real
 * graphics. FAKE_GRAPHICS serves a fixed mode list and counts the calls that open and close
 * graphics; survey() runs the program on it and returns status and output. The survey has to
 * collect and sort the modes, print the table, recommend a 640x480 mode if there is one, and ask
 * for the mouse only while graphics are initialised. LIMITED_MEMORY makes the collecting step
 * fail.
 */
#include "survey.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <new>
#include <sstream>
#include <vector>

namespace vidmodes {
namespace {

// A graphics layer reporting a fixed set of modes in the given order.
class FAKE_GRAPHICS : public GRAPHICS_LAYER {
public:
    // Mode numbers must be distinct and not 0: next_mode finds its place by the first matching
    // number, so a repeated one would make the walk go round forever, and 0 would end it early.
    FAKE_GRAPHICS(std::vector<MODE_DESCRIPTION> modes, bool mouse)
        : modes_(std::move(modes)), mouse_(mouse) {}

    std::uint16_t first_mode() override { return number_at(0); }
    std::uint16_t next_mode(std::uint16_t previous_mode) override {
        for (std::size_t i = 0; i < modes_.size(); ++i) {
            if (modes_[i].mode_number == previous_mode) return number_at(i + 1);
        }
        return 0;
    }
    MODE_DESCRIPTION describe_mode(std::uint16_t mode_number) override {
        for (const auto& mode : modes_) {
            if (mode.mode_number == mode_number) return mode;
        }
        // Records a failure but lets the run go on with an empty description, so the survey may
        // only ask for numbers it was given.
        ADD_FAILURE() << "asked for unknown mode " << mode_number;
        return {};
    }
    void init_graphics() override {
        ++init_calls;
        initialised_ = true;
    }
    void end_graphics() override {
        ++end_calls;
        initialised_ = false;
    }
    bool mouse_present() const override {
        // Ties the order of calls down: the flag has to be read after init_graphics and before
        // end_graphics.
        EXPECT_TRUE(initialised_) << "mouse flag read outside initialised graphics";
        return mouse_;
    }

    int init_calls = 0;
    int end_calls = 0;

private:
    std::uint16_t number_at(std::size_t index) const {
        // Stepping past the last mode gives 0, the end mark, which also covers an empty list.
        return index < modes_.size() ? modes_[index].mode_number : 0;
    }

    std::vector<MODE_DESCRIPTION> modes_;
    bool mouse_;
    bool initialised_ = false;
};

// Takes the values in the order of a printed row, name last, whereas MODE_DESCRIPTION starts with
// the name.
MODE_DESCRIPTION mode(std::uint16_t number, std::int16_t width, std::int16_t height,
                      std::int32_t colours, std::int32_t palette, std::string name) {
    return MODE_DESCRIPTION{std::move(name), number, width, height, colours, palette};
}

const MODE_DESCRIPTION vga12 = mode(0x12, 640, 480, 16, 262144, "FG_VGA12");
const MODE_DESCRIPTION vesa1 = mode(0x101, 640, 480, 256, 262144, "FG_VESA1");
const MODE_DESCRIPTION vga13 = mode(0x13, 320, 200, 256, 262144, "FG_VGA13");
const MODE_DESCRIPTION ega10 = mode(0x10, 640, 350, 16, 64, "FG_EGAECD");

const std::string header =
    "Available Tarn graphics modes for DOS are:\n\n"
    " Mode Width Height   Colors  Palette Name\n";

struct SURVEY_RESULT {
    int status;
    std::string output;
};

SURVEY_RESULT survey(std::vector<MODE_DESCRIPTION> modes, bool mouse) {
    FAKE_GRAPHICS graphics(std::move(modes), mouse);
    std::ostringstream out;
    const int status = run_survey(graphics, out);
    // Graphics must be opened and closed exactly once in every successful run, even with no modes
    // to list.
    EXPECT_EQ(graphics.init_calls, 1);
    EXPECT_EQ(graphics.end_calls, 1);
    return {status, out.str()};
}

TEST(ModeRow, PrintsTheFieldsInTheirColumns) {
    const std::string row = format_mode_row(vga12);
    EXPECT_EQ(row, "  12H   640    480       16   262144 FG_VGA12\n");
    // The columns are 5 for the number with its H, then 6, 7, 9 and 9, a space, and the 8
    // characters of the name: 45.
    EXPECT_EQ(row.size(), 46u);  // 45 characters and the line feed
}

// Every count of colours up to 24 bits ends in the column of the header's
// "Colors", and the palette and name columns stay where the header has them.
TEST(ModeRow, ColumnsStayUnderTheHeaderForEveryColourCount) {
    // The search starts just before the final line feed, so it finds the one ahead of the titles,
    // and titles holds only that last row. Taking the columns from the header keeps this test
    // right if the header is moved.
    const std::string titles = header.substr(header.rfind('\n', header.size() - 2) + 1);
    const std::size_t colours_end = titles.find("Colors") + 6;
    const std::size_t palette_end = titles.find("Palette") + 7;
    const std::size_t name_start = titles.find("Name");
    for (const std::int32_t colours : {2, 16, 256, 32768, 65536, 16777216}) {
        const std::string row = format_mode_row(mode(0x112, 640, 480, colours, 16777216, "M"));
        // The last digit at or before the end of the Colors title must sit exactly under its final
        // letter, column 26 counted from 0, so a shorter count has to be padded on the left.
        EXPECT_EQ(row.find_last_of("0123456789", colours_end - 1) + 1, colours_end) << row;
        EXPECT_EQ(row[colours_end], ' ') << row;
        EXPECT_EQ(row.substr(palette_end - 8, 8), "16777216") << row;
        EXPECT_EQ(row.substr(name_start), "M\n") << row;
    }
}

TEST(ModeRow, TopBitModeNumbersPrintInFourUpperCaseHexDigits) {
    EXPECT_EQ(format_mode_row(mode(0x8501, 1024, 768, 256, 262144, "TOP")),
              "8501H  1024    768      256   262144 TOP\n");
    EXPECT_EQ(format_mode_row(mode(0xABCD, 32767, 1, 16777216, 16777216, "WIDE")),
              "ABCDH  32767      1 16777216 16777216 WIDE\n");
}

TEST(Survey, ListsModesInAscendingOrderAndRecommendsTheMostColours) {
    const auto result = survey({vesa1, vga12}, true);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, header +
                                 "  12H   640    480       16   262144 FG_VGA12\n"
                                 " 101H   640    480      256   262144 FG_VESA1\n"
                                 "\nThe recommended video mode is FG_VESA1\n"
                                 "The mouse was found.\n");
}

// As signed 16-bit values 0x8000 and 0x8501 would be negative and come before 12H; they have to
// come last.
TEST(Survey, SortsModeNumbersAsUnsignedSixteenBitValues) {
    const auto result = survey({mode(0x8501, 800, 600, 256, 262144, "HIGH"),
                                mode(0x8000, 640, 400, 256, 262144, "TOPBIT"), vesa1, vga12},
                               false);
    EXPECT_EQ(result.output, header +
                                 "  12H   640    480       16   262144 FG_VGA12\n"
                                 " 101H   640    480      256   262144 FG_VESA1\n"
                                 "8000H   640    400      256   262144 TOPBIT\n"
                                 "8501H   800    600      256   262144 HIGH\n"
                                 "\nThe recommended video mode is FG_VESA1\n"
                                 "NO MOUSE WAS FOUND.\n");
}

TEST(Survey, TiesGoToTheLowestModeNumberWhateverTheReportedOrder) {
    // 0x8101 would be -32511 if read as signed and would then beat 0x101, so this also checks that
    // the tie is decided on unsigned numbers.
    const auto later = mode(0x8101, 640, 480, 256, 262144, "LATER");
    for (const auto& order : {std::vector{later, vesa1}, std::vector{vesa1, later}}) {
        const auto result = survey(order, false);
        EXPECT_NE(result.output.find("The recommended video mode is FG_VESA1\n"), std::string::npos)
            << result.output;
    }
}

TEST(Survey, RecommendsTheDeepestDirectColourMode) {
    const auto result = survey({mode(0x111, 640, 480, 65536, 65536, "HI"),
                                mode(0x112, 640, 480, 16777216, 16777216, "TRUE"), vesa1},
                               true);
    EXPECT_NE(result.output.find("The recommended video mode is TRUE\n"), std::string::npos)
        << result.output;
}

TEST(Survey, WithoutA640x480ModeAdvisesTheHighestResolution) {
    // The 1024x768 mode is listed but not named as a recommendation; the advice stays general, and
    // the mouse line then has no full stop.
    const auto result = survey({ega10, vga13, mode(0x105, 1024, 768, 256, 262144, "WIDE")}, true);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output,
              header +
                  "  10H   640    350       16       64 FG_EGAECD\n"
                  "  13H   320    200      256   262144 FG_VGA13\n"
                  " 105H  1024    768      256   262144 WIDE\n"
                  "\nNo 640x480 mode detected - Select highest resolution available\n"
                  "The mouse was found\n");
}

TEST(Survey, ModesOnlyOneSideOf640x480AreNotRecommended) {
    const auto result =
        survey({mode(0x20, 640, 400, 256, 0, "A"), mode(0x21, 800, 480, 256, 0, "B")}, false);
    EXPECT_NE(result.output.find("No 640x480 mode detected"), std::string::npos);
}

TEST(Survey, NoModesGivesTheEmptyTable) {
    for (const bool mouse : {true, false}) {
        const auto result = survey({}, mouse);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output,
                  header + "\nNo 640x480 mode detected - Select highest resolution available\n" +
                      (mouse ? "The mouse was found\n" : "NO MOUSE WAS FOUND\n"));
    }
}

// Refuses every allocation after the first allowed_allocations.
class LIMITED_MEMORY : public std::pmr::memory_resource {
public:
    explicit LIMITED_MEMORY(int allowed_allocations) : allowed_(allowed_allocations) {}

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        // With 1 allowed, the first request passes and the second throws; the counter keeps
        // falling, so later requests are refused as well.
        if (allowed_-- <= 0) throw std::bad_alloc();
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
        // Blocks must go back to the resource that do_allocate took them from, with the same size
        // and alignment.
        std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        // Only the same object counts as equal, so containers never hand blocks from one limited
        // memory to another.
        return this == &other;
    }
    int allowed_;
};

TEST(Survey, RunningOutOfMemoryForTheModeListPrintsOnlyTheFailure) {
    // 0 fails on the first allocation, 1 on a later one, when part of the list may already be
    // stored.
    for (const int allowed : {0, 1}) {
        FAKE_GRAPHICS graphics({vga12, vesa1, vga13, ega10}, true);
        LIMITED_MEMORY memory(allowed);
        std::ostringstream out;
        EXPECT_EQ(run_survey(graphics, out, &memory), 1);
        // Not even the table header may appear, so the list must be complete before anything is
        // printed.
        EXPECT_EQ(out.str(), "Memory allocation failure.");
        EXPECT_EQ(graphics.init_calls, 0);
    }
}

}  // namespace
}  // namespace vidmodes
