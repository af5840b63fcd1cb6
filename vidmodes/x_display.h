// A connection to an X display through libX11 and one extension library,
// both loaded at run time, so that vidmodes neither links against them nor
// needs them: where they are missing, or no display can be opened, the
// connection is simply not there.
#pragma once

#include <memory>

namespace vidmodes {

// Xlib's Display, kept opaque.
struct XDisplay;

class LOADED_LIBRARY {
public:
    explicit LOADED_LIBRARY(const char* file_name);

    explicit operator bool() const { return handle_ != nullptr; }

    // The named function of the library; null when it is not there.
    template <typename Function>
    Function function(const char* name) const {
        return reinterpret_cast<Function>(find_symbol(name));
    }

private:
    void* find_symbol(const char* name) const;

    struct CLOSER {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, CLOSER> handle_;
};

class X_CONNECTION {
public:
    // Opens the named display ($DISPLAY when null) once libX11 and the
    // extension library (e.g. "libXi.so.6") are both loaded. While the
    // connection is open, X protocol errors are ignored instead of ending
    // the program: a failed request gives an empty answer.
    X_CONNECTION(const char* display_name, const char* extension_library);
    ~X_CONNECTION();
    X_CONNECTION(const X_CONNECTION&) = delete;
    X_CONNECTION& operator=(const X_CONNECTION&) = delete;

    // Null when there is no connection.
    XDisplay* display() const { return display_; }

    const LOADED_LIBRARY& xlib() const { return xlib_; }
    const LOADED_LIBRARY& extension() const { return extension_; }

    // True when the server offers the named protocol extension.
    bool has_extension(const char* name) const;

private:
    using ErrorHandler = int (*)(XDisplay*, void*);

    // The extension library is loaded before the display is opened and
    // unloaded after it is closed: closing a display calls back into every
    // extension library that used it.
    LOADED_LIBRARY xlib_;
    LOADED_LIBRARY extension_;
    XDisplay* display_ = nullptr;
    ErrorHandler previous_error_handler_ = nullptr;
};

}  // namespace vidmodes
