/*
 * Splits the typed path into directory and file name and tests that the file exists; only then
 * does it change the process's working directory and fill setup, so a missing file leaves the
 * directory as it was.
 */
#include "shell/network_path.h"

#include <filesystem>
#include <system_error>

namespace tarn {

namespace fs = std::filesystem;

namespace {

bool names_ordinary_file(const fs::path& path) {
  std::error_code error;
  const std::string name = path.filename().string();
  if (name.empty() || name.front() == '.') return false;  // hidden files do not count
  return fs::is_regular_file(path, error);
}

// Avoids a doubled slash at the root: "/" and "a.net" give "/a.net", while "/nets" and "a.net"
// give "/nets/a.net".
std::string joined(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace

void ResolveNetworkPath(const std::string& start_directory, std::string& path, NET_SETUP& setup) {
  setup.network_path.clear();
  if (path.find('.') == std::string::npos) path += ".net";

  const std::size_t slash = path.rfind('/');
  const std::string directory_part = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string file_name = slash == std::string::npos ? path : path.substr(slash + 1);
  fs::path directory;
  if (slash == std::string::npos)
    directory = start_directory;
  else if (slash == 0)
    directory = "/";
  else if (directory_part.front() == '/')
    directory = directory_part;
  else
    directory = fs::path(start_directory) / directory_part;

  if (!names_ordinary_file(directory / file_name)) return;

  std::error_code error;
  fs::current_path(directory, error);
  if (error) return;
  // Read back after the change, so network_dir is absolute even when the directory was given as
  // "../nets".
  const std::string network_dir = fs::current_path(error).string();
  if (error) return;
  setup.network_dir = network_dir;
  setup.network_path = joined(network_dir, file_name);
  path = setup.network_path;
}

}  // namespace tarn
