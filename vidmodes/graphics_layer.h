// The graphics layer vidmodes surveys: it enumerates display modes, describes
// them, and detects the mouse while graphics are initialised.
#pragma once

#include <cstdint>
#include <string>

namespace vidmodes {

// One display mode as the graphics layer describes it.
struct MODE_DESCRIPTION {
    std::string name;
    std::uint16_t mode_number = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    // 32-bit so that direct-colour modes (65536 and 16777216 colours) keep
    // their true count; 16 bits would wrap them to 0.
    std::int32_t colours = 0;
    // Number of colours the palette can choose from.
    std::int32_t palette_size = 0;
};

class GRAPHICS_LAYER {
public:
    virtual ~GRAPHICS_LAYER() = default;

    // Mode numbers of the available modes, in the layer's own order;
    // 0 means there is no (further) mode.
    virtual std::uint16_t first_mode() = 0;
    virtual std::uint16_t next_mode(std::uint16_t previous_mode) = 0;

    virtual MODE_DESCRIPTION describe_mode(std::uint16_t mode_number) = 0;

    // Initialisation detects the mouse; termination restores the display.
    virtual void init_graphics() = 0;
    virtual void end_graphics() = 0;

    // Valid between init_graphics and end_graphics.
    virtual bool mouse_present() const = 0;
};

}  // namespace vidmodes
