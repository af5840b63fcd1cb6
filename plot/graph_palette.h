// The sixteen colours of a graph. Entry 0 draws the frame, grid, ticks,
// labels, titles, the help hint and the legend border; entry 15 fills the
// legend box. Every entry has white as its background.
#pragma once

#include <array>
#include <cstdint>

namespace tarn {

struct PALETTE_COLOUR {
  std::uint8_t red, green, blue;
};

using GRAPH_PALETTE = std::array<PALETTE_COLOUR, 16>;

inline constexpr int kTextColour = 0;
inline constexpr int kLegendFillColour = 15;

inline constexpr GRAPH_PALETTE kGraphPalette = {{
    {0, 0, 0},        // black
    {0, 0, 128},      // dark blue
    {0, 128, 0},      // dark green
    {128, 0, 0},      // dark red
    {0, 128, 128},    // dark cyan
    {128, 0, 128},    // dark magenta
    {255, 255, 0},    // yellow
    {0, 0, 255},      // blue
    {128, 128, 128},  // dark grey
    {255, 0, 0},      // red
    {0, 255, 255},    // cyan
    {0, 255, 0},      // green
    {255, 0, 255},    // magenta
    {192, 192, 192},  // light grey
    {128, 128, 0},    // olive
    {255, 255, 255},  // white
}};

// A colour index outside the palette draws in entry 0.
inline PALETTE_COLOUR palette_entry(const GRAPH_PALETTE& palette, int index) {
  return palette[index >= 0 && index < static_cast<int>(palette.size()) ? index : kTextColour];
}

}  // namespace tarn
