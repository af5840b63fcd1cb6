/*
 * Collects display modes from small sysfs text files below a given root. Both readers walk the
 * subdirectories of a class directory, turn each usable line into a RESOLUTION, attach a colour
 * depth, and finish with sort_unique. Missing files and malformed lines are skipped without a
 * report, so a root with no sysfs gives an empty vector.
 */
#include "display_modes.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace vidmodes {

namespace fs = std::filesystem;

namespace {

// Reads a whole small sysfs file; empty when it cannot be read.
std::string read_text_file(const fs::path& path) {
    std::ifstream file(path);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The result is a view into the caller's text, which must outlive it.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Parses a leading decimal number, advancing text past it.
std::optional<int> take_number(std::string_view& text) {
    // from_chars takes a minus sign but no leading blanks or plus sign. On overflow or a missing
    // number, text stays where it was.
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// "<width><separator><height>" followed by anything that is not a digit.
std::optional<RESOLUTION> parse_resolution(std::string_view text, char separator) {
    // "1920x1080i" gives 1920, then the separator, then 1080; the "i" is left unread. Zero,
    // negative or oversized values such as 40000 parse as numbers and are refused by the range
    // check.
    const auto width = take_number(text);
    if (!width || text.empty() || text.front() != separator) return std::nullopt;
    text.remove_prefix(1);
    const auto height = take_number(text);
    if (!height) return std::nullopt;
    if (!valid_mode_dimension(*width) || !valid_mode_dimension(*height)) return std::nullopt;
    return RESOLUTION{*width, *height};
}

template <typename Parser>
void add_listed_modes(const fs::path& modes_file, int colour_depth, Parser parse_line,
                      std::vector<DISPLAY_MODE>& modes) {
    std::istringstream lines(read_text_file(modes_file));
    for (std::string line; std::getline(lines, line);) {
        if (const auto resolution = parse_line(trim(line))) {
            modes.push_back({resolution->width, resolution->height, colour_depth});
        }
    }
}

// Directories under dir whose names start with prefix, in name order.
std::vector<fs::path> subdirectories(const fs::path& dir, std::string_view prefix) {
    std::vector<fs::path> found;
    std::error_code error;
    // With an error_code a missing directory ends the loop before it starts instead of throwing.
    // The separate type_error keeps one unreadable entry from ending the walk.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::error_code type_error;
        if (it->path().filename().string().starts_with(prefix) &&
            fs::is_directory(it->path(), type_error)) {
            found.push_back(it->path());
        }
    }
    // Directory iteration has no set order. Names compare as text, so fb10 comes before fb2.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::optional<int> colour_depth_of(int bits_per_pixel) {
    // 32 gives 24, 16 stays 16, and 0 or 33 gives nothing.
    if (bits_per_pixel <= 0 || bits_per_pixel > 32) return std::nullopt;
    return std::min(bits_per_pixel, 24);
}

void sort_unique(std::vector<DISPLAY_MODE>& modes) {
    std::sort(modes.begin(), modes.end());
    // unique drops only neighbouring equals, so the sort has to come first.
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
}

std::optional<RESOLUTION> parse_drm_mode_line(std::string_view line) {
    return parse_resolution(line, 'x');
}

std::optional<RESOLUTION> parse_fb_mode_line(std::string_view line) {
    // An optional one-letter origin such as "U:" or "S:" precedes the size.
    if (line.size() >= 2 && line[1] == ':') line.remove_prefix(2);
    // "U:1024x768p-60" arrives here as "1024x768p-60", and the parser stops after 768.
    return parse_resolution(line, 'x');
}

std::optional<RESOLUTION> parse_fb_virtual_size(std::string_view text) {
    return parse_resolution(trim(text), ',');
}

std::vector<DISPLAY_MODE> read_drm_modes(const fs::path& root) {
    std::vector<DISPLAY_MODE> modes;
    // The empty prefix matches every subdirectory; one without a modes file adds nothing.
    for (const fs::path& connector : subdirectories(root / "sys/class/drm", "")) {
        // Only the exact word skips a connector: one with another status, or no status file, is
        // still read.
        if (trim(read_text_file(connector / "status")) == "disconnected") continue;
        add_listed_modes(connector / "modes", kms_colour_depth, parse_drm_mode_line, modes);
    }
    sort_unique(modes);
    return modes;
}

std::vector<DISPLAY_MODE> read_framebuffer_modes(const fs::path& root) {
    std::vector<DISPLAY_MODE> modes;
    for (const fs::path& device : subdirectories(root / "sys/class/graphics", "fb")) {
        // Kept in a named string because bits_text is a view into it.
        const std::string bits_file = read_text_file(device / "bits_per_pixel");
        std::string_view bits_text = trim(bits_file);
        const auto bits_per_pixel = take_number(bits_text);
        // The number must fill the whole file: "32" leaves nothing over and gives 24, while "32x"
        // is refused. Without a depth the device's virtual size is skipped too.
        const auto colour_depth =
            bits_per_pixel && bits_text.empty() ? colour_depth_of(*bits_per_pixel) : std::nullopt;
        if (!colour_depth) continue;
        add_listed_modes(device / "modes", *colour_depth, parse_fb_mode_line, modes);
        if (const auto size = parse_fb_virtual_size(read_text_file(device / "virtual_size"))) {
            modes.push_back({size->width, size->height, *colour_depth});
        }
    }
    sort_unique(modes);
    return modes;
}

}  // namespace vidmodes
