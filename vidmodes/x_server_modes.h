// Screen sizes the X server offers through its RandR extension.
#pragma once

#include "display_modes.h"

namespace vidmodes {

// Sizes of the default screen of the named display ($DISPLAY when null) at
// the screen's default depth; sorted, without duplicates. Empty when there
// is no display, no RandR, or libX11/libXrandr are not installed: the
// libraries are loaded at run time so that vidmodes does not need them.
std::vector<DISPLAY_MODE> read_x_server_modes(const char* display_name = nullptr);

}  // namespace vidmodes
