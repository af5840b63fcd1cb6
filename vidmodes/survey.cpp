/*
 * Prints the report from what a GRAPHICS_LAYER supplies. The mode numbers are collected completely
 * before anything is written, then the mouse is queried between init_graphics and end_graphics,
 * and only then is the table printed. The recommendation is worked out in the same pass that
 * prints the rows.
 */
#include "survey.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

namespace vidmodes {

namespace {

const char* mouse_line(bool mouse_found) {
    return mouse_found ? "The mouse was found" : "NO MOUSE WAS FOUND";
}

}  // namespace

std::string format_mode_row(const MODE_DESCRIPTION& mode) {
    // The colour count takes up to eight digits (16777216), as the palette does.
    const char* format = "%4XH  %4d   %4d %8d %8ld %s\n";
    const auto mode_number = static_cast<unsigned int>(mode.mode_number);
    const int width = mode.width;
    const int height = mode.height;
    const int colours = mode.colours;
    const long palette_size = mode.palette_size;
    // A first call without a buffer only measures the text, so a name of any length fits the row.
    const int length = std::snprintf(nullptr, 0, format, mode_number, width, height, colours,
                                     palette_size, mode.name.c_str());
    if (length <= 0) return {};
    std::string row(static_cast<std::size_t>(length), '\0');
    // The extra byte is for the terminating null, which lands on the string's own terminator.
    std::snprintf(row.data(), row.size() + 1, format, mode_number, width, height, colours,
                  palette_size, mode.name.c_str());
    return row;
}

int run_survey(GRAPHICS_LAYER& graphics, std::ostream& out,
               std::pmr::memory_resource* list_memory) {
    std::pmr::vector<std::uint16_t> modes(list_memory);
    try {
        // Mode number 0 ends the walk, so it can never be listed as a mode.
        for (std::uint16_t mode = graphics.first_mode(); mode != 0;
             mode = graphics.next_mode(mode)) {
            modes.push_back(mode);
        }
    } catch (const std::bad_alloc&) {
        out << "Memory allocation failure." << std::flush;
        return 1;
    }
    // The tie rule in the loop below depends on this ascending order.
    std::sort(modes.begin(), modes.end());

    graphics.init_graphics();
    const bool mouse_found = graphics.mouse_present();
    graphics.end_graphics();

    out << "Available Tarn graphics modes for DOS are:\n\n"
           " Mode Width Height   Colors  Palette Name\n";

    std::string recommended_name;
    // Stays 0 until a 640x480 mode turns up, which later selects the closing message. With 16, 256
    // and 16777216 colours at 640x480, the choice moves on twice and ends at the last.
    std::int32_t best_colours = 0;
    for (const std::uint16_t mode_number : modes) {
        const MODE_DESCRIPTION mode = graphics.describe_mode(mode_number);
        out << format_mode_row(mode);
        // Strictly more colours: among equals the lowest mode number stays.
        if (mode.width == 640 && mode.height == 480 && mode.colours > best_colours) {
            recommended_name = mode.name;
            best_colours = mode.colours;
        }
    }
    modes.clear();
    // Clearing alone would keep the vector's capacity.
    modes.shrink_to_fit();

    if (best_colours > 0) {
        out << "\nThe recommended video mode is " << recommended_name << '\n'
            << mouse_line(mouse_found) << ".\n";
    } else {
        out << "\nNo 640x480 mode detected - Select highest resolution available\n"
            << mouse_line(mouse_found) << '\n';
    }
    out.flush();
    return 0;
}

}  // namespace vidmodes
