#include "x_server_modes.h"

#include <dlfcn.h>

#include <memory>

namespace vidmodes {

namespace {

// The X client types the calls below need; Display stays opaque.
struct XDisplay;
struct XRandrScreenSize {
    int width;
    int height;
    int millimetre_width;
    int millimetre_height;
};

using OpenDisplayFunction = XDisplay* (*)(const char*);
using CloseDisplayFunction = int (*)(XDisplay*);
using DefaultScreenFunction = int (*)(XDisplay*);
using DefaultDepthFunction = int (*)(XDisplay*, int);
using QueryExtensionFunction = int (*)(XDisplay*, int*, int*);
using ScreenSizesFunction = XRandrScreenSize* (*)(XDisplay*, int, int*);

struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

template <typename Function>
Function find_function(const LibraryHandle& library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library.get(), name));
}

}  // namespace

std::vector<DISPLAY_MODE> read_x_server_modes(const char* display_name) {
    const LibraryHandle xlib(dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL));
    const LibraryHandle xrandr(dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_LOCAL));
    if (!xlib || !xrandr) return {};

    const auto open_display = find_function<OpenDisplayFunction>(xlib, "XOpenDisplay");
    const auto close_display = find_function<CloseDisplayFunction>(xlib, "XCloseDisplay");
    const auto default_screen = find_function<DefaultScreenFunction>(xlib, "XDefaultScreen");
    const auto default_depth = find_function<DefaultDepthFunction>(xlib, "XDefaultDepth");
    const auto query_extension = find_function<QueryExtensionFunction>(xrandr, "XRRQueryExtension");
    const auto screen_sizes = find_function<ScreenSizesFunction>(xrandr, "XRRSizes");
    if (!open_display || !close_display || !default_screen || !default_depth ||
        !query_extension || !screen_sizes) {
        return {};
    }

    XDisplay* display = open_display(display_name);
    if (!display) return {};

    std::vector<DISPLAY_MODE> modes;
    int event_base = 0;
    int error_base = 0;
    if (query_extension(display, &event_base, &error_base)) {
        const int screen = default_screen(display);
        const auto colour_depth = colour_depth_of(default_depth(display, screen));
        int size_count = 0;
        // The size list belongs to Xlib and goes with the display.
        const XRandrScreenSize* sizes = screen_sizes(display, screen, &size_count);
        for (int i = 0; colour_depth && sizes && i < size_count; ++i) {
            const XRandrScreenSize& size = sizes[i];
            if (valid_mode_dimension(size.width) && valid_mode_dimension(size.height)) {
                modes.push_back({size.width, size.height, *colour_depth});
            }
        }
    }
    close_display(display);
    sort_unique(modes);
    return modes;
}

}  // namespace vidmodes
