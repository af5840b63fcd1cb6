/*
 * Answers mode queries from one catalogue merged from DRM, framebuffer and X server modes, and the
 * mouse query from a stored flag. Whichever mode query comes first triggers the survey through
 * modes(), and later ones see the same numbers. The flag is false until init_graphics has looked
 * for a mouse.
 */
#include "linux_graphics.h"

#include "display_modes.h"
#include "input_devices.h"
#include "mode_catalogue.h"
#include "x_input_devices.h"
#include "x_server_modes.h"

#include <algorithm>
#include <utility>

namespace vidmodes {

LINUX_GRAPHICS::LINUX_GRAPHICS(std::filesystem::path root, bool ask_x_server, std::string x_display)
    : root_(std::move(root)), ask_x_server_(ask_x_server), x_display_(std::move(x_display)) {}

const char* LINUX_GRAPHICS::x_display() const {
    return x_display_.empty() ? nullptr : x_display_.c_str();
}

const std::vector<MODE_DESCRIPTION>& LINUX_GRAPHICS::modes() {
    // An empty catalogue also counts as surveyed, so modes that appear later are not picked up by
    // this object.
    if (!modes_) {
        std::vector<DISPLAY_MODE> found = read_drm_modes(root_);
        const std::vector<DISPLAY_MODE> framebuffer = read_framebuffer_modes(root_);
        found.insert(found.end(), framebuffer.begin(), framebuffer.end());
        if (ask_x_server_) {
            const std::vector<DISPLAY_MODE> x_server = read_x_server_modes(x_display());
            found.insert(found.end(), x_server.begin(), x_server.end());
        }
        modes_ = build_mode_catalogue(std::move(found));
    }
    return *modes_;
}

std::vector<MODE_DESCRIPTION>::const_iterator LINUX_GRAPHICS::find_mode(std::uint16_t mode_number) {
    // The iterator stays valid after return because modes_ is not rebuilt once filled.
    return std::find_if(modes().begin(), modes().end(), [&](const MODE_DESCRIPTION& mode) {
        return mode.mode_number == mode_number;
    });
}

std::uint16_t LINUX_GRAPHICS::first_mode() {
    return modes().empty() ? 0 : modes().front().mode_number;
}

std::uint16_t LINUX_GRAPHICS::next_mode(std::uint16_t previous_mode) {
    auto found = find_mode(previous_mode);
    // The end test must precede the increment. An unknown number and the last mode both give 0.
    if (found == modes().end() || ++found == modes().end()) return 0;
    return found->mode_number;
}

MODE_DESCRIPTION LINUX_GRAPHICS::describe_mode(std::uint16_t mode_number) {
    const auto found = find_mode(mode_number);
    if (found != modes().end()) return *found;
    // An unknown number is echoed back with sizes and colours left at 0.
    MODE_DESCRIPTION unknown;
    unknown.mode_number = mode_number;
    unknown.name = "Unknown mode";
    return unknown;
}

void LINUX_GRAPHICS::init_graphics() {
    mouse_found_ = mouse_listed(root_) ||
                   (ask_x_server_ && x_input_devices_list_mouse(read_x_input_devices(x_display())));
}

void LINUX_GRAPHICS::end_graphics() {}

bool LINUX_GRAPHICS::mouse_present() const { return mouse_found_; }

}  // namespace vidmodes
