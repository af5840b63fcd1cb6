// Display modes as Linux reports them (DRM/KMS connectors, framebuffer
// devices, the X server), before they are numbered and named.
#pragma once

#include <compare>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vidmodes {

struct RESOLUTION {
    int width = 0;
    int height = 0;
};

struct DISPLAY_MODE {
    int width = 0;
    int height = 0;
    int colour_depth = 0;  // bits of colour per pixel, 1 to 24
    auto operator<=>(const DISPLAY_MODE&) const = default;
};

// A width or height the mode table can hold (16-bit signed, positive).
inline constexpr bool valid_mode_dimension(int pixels) { return pixels > 0 && pixels <= 32767; }

// Colour depth at which KMS drivers scan out (XRGB8888: 24 colour bits).
inline constexpr int kms_colour_depth = 24;

// Colour bits of a pixel format of the given size: 32 bits per pixel carry
// 24 bits of colour. Returns nothing for sizes that carry no colour.
std::optional<int> colour_depth_of(int bits_per_pixel);

// Sorts modes and removes duplicates.
void sort_unique(std::vector<DISPLAY_MODE>& modes);

// "1920x1080" or "1920x1080i", as a DRM connector's modes file lists them.
std::optional<RESOLUTION> parse_drm_mode_line(std::string_view line);
// "U:1024x768p-60", as a framebuffer's modes file lists them.
std::optional<RESOLUTION> parse_fb_mode_line(std::string_view line);
// "1024,768", a framebuffer's virtual_size.
std::optional<RESOLUTION> parse_fb_virtual_size(std::string_view text);

// Modes of every connector under root/sys/class/drm that is not
// disconnected, at the KMS colour depth; sorted, without duplicates.
std::vector<DISPLAY_MODE> read_drm_modes(const std::filesystem::path& root);

// Modes of every framebuffer under root/sys/class/graphics (its modes list
// and its virtual size) at its bits_per_pixel; sorted, without duplicates.
std::vector<DISPLAY_MODE> read_framebuffer_modes(const std::filesystem::path& root);

}  // namespace vidmodes
