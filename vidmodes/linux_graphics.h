// The graphics layer over what Linux reports: DRM/KMS connector modes and
// framebuffer modes from sysfs, the X server's screen sizes through RandR,
// and the mouse from the kernel's list of input devices or, where that
// shows none, from the X server's input devices.
#pragma once

#include "graphics_layer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vidmodes {

class LINUX_GRAPHICS : public GRAPHICS_LAYER {
public:
    // root is where sys/ and proc/ are found; ask_x_server adds the modes and
    // the mouse of the X display named x_display ($DISPLAY when empty), when
    // there is one.
    explicit LINUX_GRAPHICS(std::filesystem::path root = "/", bool ask_x_server = true,
                            std::string x_display = {});

    std::uint16_t first_mode() override;
    std::uint16_t next_mode(std::uint16_t previous_mode) override;
    MODE_DESCRIPTION describe_mode(std::uint16_t mode_number) override;

    // Nothing on screen changes: initialisation only looks for a mouse, in
    // the kernel's list first and then among the X server's devices.
    void init_graphics() override;
    void end_graphics() override;
    bool mouse_present() const override;

private:
    // The surveyed modes in ascending number order, surveyed on first use.
    const std::vector<MODE_DESCRIPTION>& modes();
    std::vector<MODE_DESCRIPTION>::const_iterator find_mode(std::uint16_t mode_number);

    // The display name Xlib is given: null for $DISPLAY.
    const char* x_display() const;

    std::filesystem::path root_;
    bool ask_x_server_;
    std::string x_display_;
    std::optional<std::vector<MODE_DESCRIPTION>> modes_;
    bool mouse_found_ = false;
};

}  // namespace vidmodes
