/*
 * Reads the screen sizes RandR reports and pairs each with the default screen's one colour depth.
 * The connection lives only for the duration of the call, so the sizes are copied out before it
 * closes. Whatever is missing along the way leads to an empty list.
 */
#include "x_server_modes.h"

#include "x_display.h"

namespace vidmodes {

namespace {

// Xrandr fills this layout, so the order and types of the fields must stay, even though the
// millimetre sizes are not used.
struct XRandrScreenSize {
    int width;
    int height;
    int millimetre_width;
    int millimetre_height;
};

using DefaultScreenFunction = int (*)(XDisplay*);
using DefaultDepthFunction = int (*)(XDisplay*, int);
using QueryExtensionFunction = int (*)(XDisplay*, int*, int*);
using ScreenSizesFunction = XRandrScreenSize* (*)(XDisplay*, int, int*);

}  // namespace

std::vector<DISPLAY_MODE> read_x_server_modes(const char* display_name) {
    const X_CONNECTION x(display_name, "libXrandr.so.2");
    const auto default_screen = x.xlib().function<DefaultScreenFunction>("XDefaultScreen");
    const auto default_depth = x.xlib().function<DefaultDepthFunction>("XDefaultDepth");
    const auto query_extension =
        x.extension().function<QueryExtensionFunction>("XRRQueryExtension");
    const auto screen_sizes = x.extension().function<ScreenSizesFunction>("XRRSizes");
    if (!x.display() || !default_screen || !default_depth || !query_extension || !screen_sizes) {
        return {};
    }

    std::vector<DISPLAY_MODE> modes;
    int event_base = 0;
    int error_base = 0;
    if (query_extension(x.display(), &event_base, &error_base)) {
        const int screen = default_screen(x.display());
        // May hold no value, in which case the loop below does not run and no modes are returned.
        const auto colour_depth = colour_depth_of(default_depth(x.display(), screen));
        int size_count = 0;
        // The size list belongs to Xlib and goes with the display.
        const XRandrScreenSize* sizes = screen_sizes(x.display(), screen, &size_count);
        for (int i = 0; colour_depth && sizes && i < size_count; ++i) {
            const XRandrScreenSize& size = sizes[i];
            if (valid_mode_dimension(size.width) && valid_mode_dimension(size.height)) {
                modes.push_back({size.width, size.height, *colour_depth});
            }
        }
    }
    // As the depth is the same throughout, two entries are duplicates when their width and height
    // agree.
    sort_unique(modes);
    return modes;
}

}  // namespace vidmodes
