#include "input_devices.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace vidmodes {

namespace {

// Event type and relative axis bits of the kernel's input interface.
constexpr std::uint64_t ev_rel_bit = 1u << 2;
constexpr std::uint64_t rel_x_bit = 1u << 0;
constexpr std::uint64_t rel_y_bit = 1u << 1;

// The lowest word of a bitmap line such as "B: EV=17" or "B: KEY=1f 0 0":
// words are hexadecimal, most significant first.
std::uint64_t lowest_bitmap_word(std::string_view value) {
    const auto last_space = value.find_last_of(' ');
    if (last_space != std::string_view::npos) value.remove_prefix(last_space + 1);
    std::uint64_t word = 0;
    std::from_chars(value.data(), value.data() + value.size(), word, 16);
    return word;
}

// A handler named "mouse" followed by its number, as mousedev names them.
bool is_mouse_handler(std::string_view name) {
    constexpr std::string_view prefix = "mouse";
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
    return name.substr(prefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

bool has_mouse_handler(std::string_view handlers) {
    std::istringstream names{std::string(handlers)};
    for (std::string name; names >> name;) {
        if (is_mouse_handler(name)) return true;
    }
    return false;
}

// What one device block has shown so far.
struct DEVICE_FEATURES {
    bool mouse_handler = false;
    std::uint64_t event_types = 0;
    std::uint64_t relative_axes = 0;

    bool is_mouse() const {
        const bool moves_relative =
            (event_types & ev_rel_bit) != 0 &&
            (relative_axes & (rel_x_bit | rel_y_bit)) == (rel_x_bit | rel_y_bit);
        return mouse_handler || moves_relative;
    }
};

}  // namespace

bool input_devices_list_mouse(std::string_view devices_text) {
    std::istringstream lines{std::string(devices_text)};
    DEVICE_FEATURES device;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string_view text(line);
        if (text.empty()) {
            if (device.is_mouse()) return true;
            device = {};
        } else if (text.starts_with("H: Handlers=")) {
            device.mouse_handler = has_mouse_handler(text.substr(12));
        } else if (text.starts_with("B: EV=")) {
            device.event_types = lowest_bitmap_word(text.substr(6));
        } else if (text.starts_with("B: REL=")) {
            device.relative_axes = lowest_bitmap_word(text.substr(7));
        }
    }
    return device.is_mouse();
}

bool mouse_listed(const std::filesystem::path& root) {
    std::ifstream file(root / "proc/bus/input/devices");
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    return input_devices_list_mouse(text.str());
}

}  // namespace vidmodes
