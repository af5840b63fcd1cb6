// Mouse detection from the input devices the kernel lists.
#pragma once

#include <filesystem>
#include <string_view>

namespace vidmodes {

// True when a device in the text of /proc/bus/input/devices is a mouse:
// it has a "mouseN" handler, or it reports relative motion (EV_REL with
// both REL_X and REL_Y).
bool input_devices_list_mouse(std::string_view devices_text);

// Reads root/proc/bus/input/devices; false when it cannot be read.
bool mouse_listed(const std::filesystem::path& root);

}  // namespace vidmodes
