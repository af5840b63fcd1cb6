// The network file named on the command line, made absolute; the program
// then works in that file's directory.
#pragma once

#include <string>

#include "core/net_setup.h"

namespace tarn {

// Rewrites path in place: ".net" is appended when it holds no "."; a name
// without a directory part is taken from start_directory, a relative
// directory part is resolved against it. When an ordinary (not hidden) file
// of that name exists, the current directory becomes its directory and
// network_path / network_dir of setup are set; otherwise network_path is
// empty. Case is kept as typed.
void ResolveNetworkPath(const std::string& start_directory, std::string& path, NET_SETUP& setup);

}  // namespace tarn
