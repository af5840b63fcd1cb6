// Numbers and names the display modes vidmodes lists.
//
// A mode whose size and colour count match a standard VGA or VESA mode gets
// that mode's well-known number (12H for 640x480 in 16 colours, 101H for
// 640x480 in 256 colours, 112H for 640x480 in 16M colours, ...). Every other
// mode is numbered from 200H upward in ascending order of width, height and
// colour depth, so the same set of modes always gets the same numbers.
//
// Names read "<family> <width>x<height> <colours> colours", the family being
// "VGA", "VESA" or "Extended" for the privately numbered modes, e.g.
// "VESA 640x480 64K colours" or "Extended 1920x1080 16M colours".
#pragma once

#include "display_modes.h"
#include "graphics_layer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vidmodes {

inline constexpr std::uint16_t first_private_mode_number = 0x200;

// "16", "256", "32K", "64K", "16M".
std::string colour_count_text(std::int32_t colours);

// Describes every distinct mode, in ascending mode-number order.
std::vector<MODE_DESCRIPTION> build_mode_catalogue(std::vector<DISPLAY_MODE> modes);

}  // namespace vidmodes
