// The survey vidmodes prints: the mode table, the recommended mode and the
// mouse line.
#pragma once

#include "graphics_layer.h"

#include <memory_resource>
#include <ostream>
#include <string>

namespace vidmodes {

// One table row, "%4XH  %4d   %4d %8d %8ld %s\n".
std::string format_mode_row(const MODE_DESCRIPTION& mode);

// Runs the whole survey over the given layer and writes it to out.
// The mode list is allocated from list_memory; when that runs out the only
// output is "Memory allocation failure." and the result is 1. Otherwise 0.
int run_survey(GRAPHICS_LAYER& graphics, std::ostream& out,
               std::pmr::memory_resource* list_memory = std::pmr::new_delete_resource());

}  // namespace vidmodes
