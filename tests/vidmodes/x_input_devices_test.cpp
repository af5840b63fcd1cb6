/*
 * Checks mouse detection on two kinds of device list: ones written out by hand, and the one read
 * from a live virtual X server. The table test needs no server, since x_input_devices_list_mouse
 * works on a plain vector. The fixture test reads a vector through read_x_input_devices, checks
 * its entries, and then passes it to the same detector. Both cover the core pointer and its XTEST
 * slave, which are listed with no hardware present and so must not count as a mouse.
 */
#include "x_input_devices.h"

#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vidmodes {
namespace {

using USE = X_DEVICE_USE;
using DEVICES = std::vector<X_INPUT_DEVICE>;

// What every X server lists whatever is plugged in.
const X_INPUT_DEVICE core_pointer{"Virtual core pointer", USE::master_pointer, true, 2};
const X_INPUT_DEVICE core_keyboard{"Virtual core keyboard", USE::master_keyboard, true, 0};
// Use, enabled flag and axis count here equal those of a real mouse such as "Xvfb mouse" below;
// only the name differs.
const X_INPUT_DEVICE xtest_pointer{"Virtual core XTEST pointer", USE::slave_pointer, true, 2};
const X_INPUT_DEVICE xtest_keyboard{"Virtual core XTEST keyboard", USE::slave_keyboard, true, 0};

// Since the core devices alone must give false, a true result for such a list has to come from
// what the case adds.
DEVICES core_devices_and(std::initializer_list<X_INPUT_DEVICE> more) {
    DEVICES devices{core_pointer, core_keyboard, xtest_pointer, xtest_keyboard};
    devices.insert(devices.end(), more);
    return devices;
}

TEST(XInputDevices, FindsAMouseAmongTheServersDevices) {
    struct CASE {
        const char* what;
        DEVICES devices;
        bool mouse;
    };
    // The axis cases put the limit at two: a wheel with 1 axis is no mouse, pointers with 2 or 4
    // are. The last two cases separate names by where XTEST stands: "second XTEST pointer" is
    // refused, "XTEST pointer bridge" is accepted.
    const std::vector<CASE> cases = {
        {"nothing listed", {}, false},
        {"only the core devices and their XTEST devices", core_devices_and({}), false},
        {"a virtual server's mouse",
         core_devices_and({{"Xvfb mouse", USE::slave_pointer, true, 2}}), true},
        {"a Wayland seat's pointer",
         core_devices_and({{"xwayland-pointer:17", USE::slave_pointer, true, 2}}), true},
        {"a remote session's pointer",
         core_devices_and({{"VNC pointer", USE::slave_pointer, true, 4}}), true},
        {"a keyboard", core_devices_and({{"AT keyboard", USE::slave_keyboard, true, 0}}), false},
        {"a disabled mouse", core_devices_and({{"USB mouse", USE::slave_pointer, false, 2}}),
         false},
        {"a floating mouse", core_devices_and({{"USB mouse", USE::floating_slave, true, 2}}),
         false},
        {"a pointer with buttons but no axes",
         core_devices_and({{"Consumer Control", USE::slave_pointer, true, 0}}), false},
        {"a wheel alone", core_devices_and({{"knob", USE::slave_pointer, true, 1}}), false},
        {"the XTEST pointer of a second master",
         core_devices_and({{"second pointer", USE::master_pointer, true, 2},
                           {"second XTEST pointer", USE::slave_pointer, true, 2}}),
         false},
        {"a mouse whose name mentions XTEST elsewhere",
         core_devices_and({{"XTEST pointer bridge", USE::slave_pointer, true, 2}}), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(x_input_devices_list_mouse(c.devices), c.mouse) << c.what;
    }
}

TEST(XInputDevices, AnUnreachableDisplayListsNoDevices) {
    EXPECT_TRUE(read_x_input_devices(":65000").empty());
}

using XInputDevicesOfAServer = testing::WithXvfb;

// The result points into devices, so it holds only while that vector lives unchanged.
const X_INPUT_DEVICE* find_device(const DEVICES& devices, const char* name) {
    const auto found =
        std::find_if(devices.begin(), devices.end(),
                     [&](const X_INPUT_DEVICE& device) { return device.name == name; });
    return found == devices.end() ? nullptr : &*found;
}

TEST_F(XInputDevicesOfAServer, ListsTheCoreXTestAndVirtualDevices) {
    const DEVICES devices = read_x_input_devices(display());
    // Stops here so that an empty list gives one message naming the library, not a complaint about
    // a missing device.
    ASSERT_FALSE(devices.empty()) << "no devices read from " << display()
                                  << " (libXi, Debian libxi6, is needed)";
    struct EXPECTED {
        const char* name;
        USE use;
        bool moves;
    };
    for (const auto& [name, use, moves] :
         {EXPECTED{"Virtual core pointer", USE::master_pointer, true},
          EXPECTED{"Virtual core keyboard", USE::master_keyboard, false},
          EXPECTED{"Virtual core XTEST pointer", USE::slave_pointer, true},
          EXPECTED{"Xvfb mouse", USE::slave_pointer, true},
          EXPECTED{"Xvfb keyboard", USE::slave_keyboard, false}}) {
        const X_INPUT_DEVICE* device = find_device(devices, name);
        // Has to be an ASSERT: it leaves the test before a null device is dereferenced below.
        ASSERT_NE(device, nullptr) << name << " is not listed";
        EXPECT_EQ(device->use, use) << name;
        EXPECT_TRUE(device->enabled) << name;
        // Compares with the limit instead of an exact count, so a keyboard passes with 0 axes or
        // 1.
        EXPECT_EQ(device->axes >= 2, moves) << name << " has " << device->axes << " axes";
    }
    EXPECT_TRUE(x_input_devices_list_mouse(devices));
}

}  // namespace
}  // namespace vidmodes
