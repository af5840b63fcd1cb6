/*
 * Loads shared libraries at run time and holds an X connection on top of them. Failure is not
 * thrown: a missing library yields null functions, and a connection that could not be made leaves
 * display_ null, which callers test. The X error handler is replaced for as long as the connection
 * lives.
 */
#include "x_display.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vidmodes {

namespace {

using OpenDisplayFunction = XDisplay* (*)(const char*);
using CloseDisplayFunction = int (*)(XDisplay*);
using QueryExtensionFunction = int (*)(XDisplay*, const char*, int*, int*, int*);

// Returning lets Xlib carry on after a protocol error; its default handler exits the process.
int ignore_x_error(XDisplay*, void*) { return 0; }

}  // namespace

LOADED_LIBRARY::LOADED_LIBRARY(const char* file_name)
    : handle_(dlopen(file_name, RTLD_LAZY | RTLD_LOCAL)) {}

void* LOADED_LIBRARY::find_symbol(const char* name) const {
    return handle_ ? dlsym(handle_.get(), name) : nullptr;
}

void LOADED_LIBRARY::CLOSER::operator()(void* handle) const { dlclose(handle); }

X_CONNECTION::X_CONNECTION(const char* display_name, const char* extension_library)
    : xlib_("libX11.so.6"), extension_(extension_library) {
    if (!xlib_ || !extension_) return;
    const auto open_display = xlib_.function<OpenDisplayFunction>("XOpenDisplay");
    const auto set_error_handler =
        xlib_.function<ErrorHandler (*)(ErrorHandler)>("XSetErrorHandler");
    // XCloseDisplay is looked up here although it is not called yet, because the destructor calls
    // it without a null check.
    if (!open_display || !set_error_handler ||
        !xlib_.function<CloseDisplayFunction>("XCloseDisplay")) {
        return;
    }
    // A busy server now and then turns a connection away; a few tries a
    // moment apart tell that from a display that is not there.
    const bool named = display_name || std::getenv("DISPLAY");
    // At most three tries, with 20 ms before the second and third. With neither an argument nor
    // DISPLAY set, one try is enough.
    for (int attempt = 0; attempt < 3 && !display_; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        display_ = open_display(display_name);
        if (!named) break;
    }
    if (display_) previous_error_handler_ = set_error_handler(ignore_x_error);
}

X_CONNECTION::~X_CONNECTION() {
    if (!display_) return;
    // Closed before the old handler returns, so errors still arriving during the close are ignored
    // too.
    xlib_.function<CloseDisplayFunction>("XCloseDisplay")(display_);
    xlib_.function<ErrorHandler (*)(ErrorHandler)>("XSetErrorHandler")(previous_error_handler_);
}

bool X_CONNECTION::has_extension(const char* name) const {
    const auto query_extension = xlib_.function<QueryExtensionFunction>("XQueryExtension");
    int opcode = 0;
    int event_base = 0;
    int error_base = 0;
    return display_ && query_extension &&
           query_extension(display_, name, &opcode, &event_base, &error_base);
}

}  // namespace vidmodes
