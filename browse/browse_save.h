// Saving a browse listing as a text file, one line per record.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "browse/browse_file.h"

namespace tarn {

// Asks the user for a file name to save under (nothing is opened); returns
// the chosen path, empty when the user cancelled.
using SavePathChooser = std::function<std::string(const std::string& title, const std::string& proposed)>;

// Installs the chooser used from now on; an empty one restores the default.
void set_save_path_chooser(SavePathChooser chooser);

inline constexpr const char* SAVE_BROWSE_TITLE = "Save Browse Output";
inline constexpr const char* SAVE_BROWSE_NAME = "browse.out";
inline constexpr const char* SAVE_BROWSE_FAILED = "Invalid File - Aborting Save";

// Writes every record's text with a line end after it (CR LF) to target.
// The text goes to a temporary file beside target, which replaces target
// only when everything was written: a failed save leaves an old file as it
// was. False on any failure.
bool write_browse_text(BROWSE_FILE& file, const std::filesystem::path& target);

// The Save command: asks for a name ("browse.out" proposed), writes the
// listing there, reports a failure with "Invalid File - Aborting Save", and
// returns to the current directory of the start.
void SaveBrowse(BROWSE_FILE& file);

}  // namespace tarn
