/*
 * Asks the X server for its input devices and decides from such a list whether a mouse is
 * attached. Reading and judging are separate: read_x_input_devices copies the server's answer into
 * plain X_INPUT_DEVICE values, and x_input_devices_list_mouse works on those alone, without a
 * display.
 */
#include "x_input_devices.h"

#include "x_display.h"

#include <string_view>

namespace vidmodes {

namespace {

// The XInput 2 client types the calls below need, as libXi lays them out.
struct XIAnyClassInfo {
    // Only the start that all class records share; what follows depends on type and is not read
    // here.
    int type;
    int sourceid;
};
struct XIDeviceInfo {
    int deviceid;
    char* name;
    int use;
    int attachment;
    int enabled;
    int num_classes;
    XIAnyClassInfo** classes;
};
constexpr int xi_all_devices = 0;
constexpr int xi_valuator_class = 2;
constexpr int x_success = 0;

using QueryVersionFunction = int (*)(XDisplay*, int*, int*);
using QueryDeviceFunction = XIDeviceInfo* (*)(XDisplay*, int, int*);
using FreeDeviceInfoFunction = void (*)(XIDeviceInfo*);

// The X server names the XTEST device of each master "<master> XTEST pointer".
bool is_xtest_device(std::string_view name) { return name.ends_with(" XTEST pointer"); }

// Each valuator class stands for one axis, so a device with x, y and wheel valuators counts 3.
int count_axes(const XIDeviceInfo& device) {
    int axes = 0;
    for (int i = 0; device.classes && i < device.num_classes; ++i) {
        if (device.classes[i] && device.classes[i]->type == xi_valuator_class) ++axes;
    }
    return axes;
}

}  // namespace

bool x_input_devices_list_mouse(const std::vector<X_INPUT_DEVICE>& devices) {
    for (const X_INPUT_DEVICE& device : devices) {
        if (device.use == X_DEVICE_USE::slave_pointer && device.enabled && device.axes >= 2 &&
            !is_xtest_device(device.name)) {
            return true;
        }
    }
    return false;
}

std::vector<X_INPUT_DEVICE> read_x_input_devices(const char* display_name) {
    const X_CONNECTION x(display_name, "libXi.so.6");
    const auto query_version = x.extension().function<QueryVersionFunction>("XIQueryVersion");
    const auto query_device = x.extension().function<QueryDeviceFunction>("XIQueryDevice");
    const auto free_device_info =
        x.extension().function<FreeDeviceInfoFunction>("XIFreeDeviceInfo");
    // Also covers a failed connection: has_extension is false without a display, so the calls
    // below get a non-null one.
    if (!query_version || !query_device || !free_device_info ||
        !x.has_extension("XInputExtension")) {
        return {};
    }
    // Holds the version asked for on the way in and the server's on return. XInput 2 expects this
    // exchange before other requests such as XIQueryDevice.
    int major = 2;
    int minor = 0;
    if (query_version(x.display(), &major, &minor) != x_success || major < 2) return {};

    int count = 0;
    XIDeviceInfo* const listed = query_device(x.display(), xi_all_devices, &count);
    if (!listed) return {};
    std::vector<X_INPUT_DEVICE> devices;
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& device = listed[i];
        // The name is copied into a string because the list it points into is freed after the
        // loop.
        devices.push_back({device.name ? device.name : "", static_cast<X_DEVICE_USE>(device.use),
                           device.enabled != 0, count_axes(device)});
    }
    free_device_info(listed);
    return devices;
}

}  // namespace vidmodes
