/*
 * Turns a raw list of display modes into numbered, named records ordered by mode number. Modes
 * that cannot be described are dropped first and the rest are sorted without duplicates. Each
 * survivor is then looked up in a fixed table: a match takes its number and family from there,
 * while the others draw from a counter that starts at first_private_mode_number. Because numbers
 * are handed out in size order, the records are sorted again by number at the end.
 */
#include "mode_catalogue.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vidmodes {

namespace {

struct STANDARD_MODE {
    std::uint16_t number;
    const char* family;
    DISPLAY_MODE mode;
};

constexpr std::array standard_modes{
    STANDARD_MODE{0x0D, "VGA", {320, 200, 4}},      STANDARD_MODE{0x0E, "VGA", {640, 200, 4}},
    STANDARD_MODE{0x10, "VGA", {640, 350, 4}},      STANDARD_MODE{0x11, "VGA", {640, 480, 1}},
    STANDARD_MODE{0x12, "VGA", {640, 480, 4}},      STANDARD_MODE{0x13, "VGA", {320, 200, 8}},
    STANDARD_MODE{0x100, "VESA", {640, 400, 8}},    STANDARD_MODE{0x101, "VESA", {640, 480, 8}},
    STANDARD_MODE{0x102, "VESA", {800, 600, 4}},    STANDARD_MODE{0x103, "VESA", {800, 600, 8}},
    STANDARD_MODE{0x104, "VESA", {1024, 768, 4}},   STANDARD_MODE{0x105, "VESA", {1024, 768, 8}},
    STANDARD_MODE{0x106, "VESA", {1280, 1024, 4}},  STANDARD_MODE{0x107, "VESA", {1280, 1024, 8}},
    STANDARD_MODE{0x10D, "VESA", {320, 200, 15}},   STANDARD_MODE{0x10E, "VESA", {320, 200, 16}},
    STANDARD_MODE{0x10F, "VESA", {320, 200, 24}},   STANDARD_MODE{0x110, "VESA", {640, 480, 15}},
    STANDARD_MODE{0x111, "VESA", {640, 480, 16}},   STANDARD_MODE{0x112, "VESA", {640, 480, 24}},
    STANDARD_MODE{0x113, "VESA", {800, 600, 15}},   STANDARD_MODE{0x114, "VESA", {800, 600, 16}},
    STANDARD_MODE{0x115, "VESA", {800, 600, 24}},   STANDARD_MODE{0x116, "VESA", {1024, 768, 15}},
    STANDARD_MODE{0x117, "VESA", {1024, 768, 16}},  STANDARD_MODE{0x118, "VESA", {1024, 768, 24}},
    STANDARD_MODE{0x119, "VESA", {1280, 1024, 15}}, STANDARD_MODE{0x11A, "VESA", {1280, 1024, 16}},
    STANDARD_MODE{0x11B, "VESA", {1280, 1024, 24}},
};

// Modes of up to 8 bits choose their colours from a palette of 24-bit
// colours; direct-colour modes show every colour they can hold.
constexpr std::int32_t palette_colour_space = 1 << 24;
constexpr int deepest_palette_mode = 8;

// The result points into the constant table, so it stays valid and is not to be freed. Null means
// the mode needs a private number.
const STANDARD_MODE* find_standard_mode(const DISPLAY_MODE& mode) {
    const auto found =
        std::find_if(standard_modes.begin(), standard_modes.end(),
                     [&](const STANDARD_MODE& standard) { return standard.mode == mode; });
    return found == standard_modes.end() ? nullptr : &*found;
}

MODE_DESCRIPTION describe(const DISPLAY_MODE& mode, std::uint16_t number, const char* family) {
    // A depth of 4 gives 16 colours and 24 gives 16777216. The shift fits 32 bits because
    // describable has already limited the depth to 1 to 24.
    const std::int32_t colours = std::int32_t{1} << mode.colour_depth;
    MODE_DESCRIPTION description;
    description.mode_number = number;
    description.width = static_cast<std::int16_t>(mode.width);
    description.height = static_cast<std::int16_t>(mode.height);
    description.colours = colours;
    // A 4-bit mode reports 16777216 palette entries against 16 colours, while a 15-bit mode
    // reports 32768 for both.
    description.palette_size =
        mode.colour_depth <= deepest_palette_mode ? palette_colour_space : colours;
    description.name = std::string(family) + ' ' + std::to_string(mode.width) + 'x' +
                       std::to_string(mode.height) + ' ' + colour_count_text(colours) + " colours";
    return description;
}

bool describable(const DISPLAY_MODE& mode) {
    return valid_mode_dimension(mode.width) && valid_mode_dimension(mode.height) &&
           mode.colour_depth >= 1 && mode.colour_depth <= 24;
}

}  // namespace

std::string colour_count_text(std::int32_t colours) {
    constexpr std::int32_t kilo = 1024;
    constexpr std::int32_t mega = kilo * kilo;
    // Must be tested before the K case, or 16777216 would come out as 16384K instead of 16M.
    if (colours >= mega && colours % mega == 0) return std::to_string(colours / mega) + 'M';
    // Values below 32768 stay in plain digits, so a 10-bit mode reads 1024 and not 1K.
    if (colours >= 32 * kilo && colours % kilo == 0) return std::to_string(colours / kilo) + 'K';
    return std::to_string(colours);
}

std::vector<MODE_DESCRIPTION> build_mode_catalogue(std::vector<DISPLAY_MODE> modes) {
    std::erase_if(modes, [](const DISPLAY_MODE& mode) { return !describable(mode); });
    // Has to come before numbering: the order decides which private number a mode gets, and a
    // duplicate would use up a second one.
    sort_unique(modes);

    std::vector<MODE_DESCRIPTION> catalogue;
    // Wider than the 16-bit mode number so that the counter can pass FFFFH and fail the range test
    // below instead of wrapping to 0. Once it has, further non-standard modes are left out.
    unsigned private_number = first_private_mode_number;
    for (const DISPLAY_MODE& mode : modes) {
        if (const STANDARD_MODE* standard = find_standard_mode(mode)) {
            catalogue.push_back(describe(mode, standard->number, standard->family));
        } else if (private_number <= std::numeric_limits<std::uint16_t>::max()) {
            catalogue.push_back(
                describe(mode, static_cast<std::uint16_t>(private_number++), "Extended"));
        }
    }
    // Size order is not number order: 320x200 in 15 bits (10DH) is visited before 640x200 in 4
    // bits (0EH).
    std::sort(catalogue.begin(), catalogue.end(),
              [](const MODE_DESCRIPTION& a, const MODE_DESCRIPTION& b) {
                  return a.mode_number < b.mode_number;
              });
    return catalogue;
}

}  // namespace vidmodes
