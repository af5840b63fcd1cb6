// Mouse detection through the X server's input devices (XInput 2), for
// displays whose machine lists no mouse of its own: a container, a remote
// X session, a virtual X server.
#pragma once

#include <string>
#include <vector>

namespace vidmodes {

// What a device is to the X server, numbered as XInput 2 numbers it.
enum class X_DEVICE_USE {
    master_pointer = 1,
    master_keyboard = 2,
    slave_pointer = 3,
    slave_keyboard = 4,
    floating_slave = 5,
};

struct X_INPUT_DEVICE {
    std::string name;
    X_DEVICE_USE use = X_DEVICE_USE::floating_slave;
    bool enabled = false;
    int axes = 0;  // valuators: 2 or more for a device that moves the pointer
};

// True when one of the devices is a mouse: an enabled pointer attached to a
// master, with axes to move it, that is not the XTEST pointer through which
// programs fake input. The master ("Virtual core pointer") exists on every
// server whatever is plugged in, and so does its XTEST pointer; a floating
// device drives no pointer.
bool x_input_devices_list_mouse(const std::vector<X_INPUT_DEVICE>& devices);

// The input devices of the named display ($DISPLAY when null). Empty when
// there is no display, the server has no XInput 2, or libX11 or libXi is
// not installed: the libraries are loaded at run time.
std::vector<X_INPUT_DEVICE> read_x_input_devices(const char* display_name = nullptr);

}  // namespace vidmodes
