/*
 * Checks when a kernel input device list counts as containing a mouse. The constants are single
 * device records, which devices() joins into a list text; most cases pass that text straight to
 * input_devices_list_mouse, and the last test goes through a file below a FIXTURE_TREE root with
 * mouse_listed. A record counts either by a numbered mouse handler or by relative events together
 * with x and y axes.
 */
#include "input_devices.h"

#include "fixture_tree.h"

#include <gtest/gtest.h>

namespace vidmodes {
namespace {

// Neither rule applies here: no handler is a mouse, and the hexadecimal EV mask ends in 13, which
// leaves bit 2, relative events, unset.
const char* const keyboard =
    "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\n"
    "N: Name=\"AT Translated Set 2 keyboard\"\n"
    "H: Handlers=sysrq kbd event0 leds\n"
    "B: EV=120013\n"
    "B: KEY=402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe\n";

const char* const power_button =
    "I: Bus=0019 Vendor=0000 Product=0001 Version=0000\n"
    "N: Name=\"Power Button\"\n"
    "H: Handlers=kbd event1\n"
    "B: EV=3\n";

const char* const usb_mouse =
    "I: Bus=0003 Vendor=046d Product=c077 Version=0111\n"
    "N: Name=\"Logitech USB Optical Mouse\"\n"
    "H: Handlers=mouse0 event2\n"
    "B: EV=17\n"
    "B: REL=1943\n";

// EV=b is binary 1011, without bit 2, so only the handler mouse1 can make this record count.
const char* const touchpad =
    "N: Name=\"SynPS/2 Synaptics TouchPad\"\n"
    "H: Handlers=event3 mouse1\n"
    "B: EV=b\n"
    "B: ABS=660800011000003\n";

// Relative motion without a mousedev handler, e.g. a virtual pointer.
const char* const relative_pointer =
    "N: Name=\"virtual pointer\"\n"
    "H: Handlers=event4\n"
    "B: EV=7\n"
    "B: REL=3\n";

// A scroll knob: relative events, but only a wheel.
const char* const wheel_only =
    "N: Name=\"knob\"\n"
    "H: Handlers=event5\n"
    "B: EV=5\n"
    "B: REL=100\n";

// Axes advertised while the event type is not.
const char* const axes_without_rel_events =
    "N: Name=\"odd\"\n"
    "H: Handlers=event6 mousedev\n"
    "B: EV=3\n"
    "B: REL=3\n";

// Relative axes, but no event types listed.
const char* const axes_only =
    "N: Name=\"partial\"\n"
    "B: REL=3\n";

// Every block already ends in a line feed, so the added separator makes the blank line that closes
// a record.
std::string devices(std::initializer_list<const char*> blocks, const char* separator = "\n") {
    std::string text;
    for (const char* block : blocks) text += std::string(block) + separator;
    return text;
}

TEST(InputDevices, FindsAMouseAmongTheListedDevices) {
    struct CASE {
        const char* what;
        std::string text;
        bool mouse;
    };
    // The handler mousedev has no number and must not pass for a mouse handler. In the last case
    // wheel_only has relative events and axes_only has x and y (REL=3, bits 0 and 1); read as one
    // record they would wrongly make a mouse.
    const std::vector<CASE> cases = {
        {"nothing listed", "", false},
        {"keyboard and button", devices({keyboard, power_button}), false},
        {"mouse handler", devices({keyboard, usb_mouse, power_button}), true},
        {"touchpad with mouse handler", devices({touchpad}), true},
        {"relative x and y", devices({keyboard, relative_pointer}), true},
        {"wheel only", devices({wheel_only}), false},
        {"rel axes without rel events", devices({axes_without_rel_events}), false},
        {"mouse last without trailing blank line", std::string(keyboard) + "\n" + usb_mouse, true},
        {"features do not carry across devices", devices({wheel_only, axes_only}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(input_devices_list_mouse(c.text), c.mouse) << c.what;
    }
}

TEST(InputDevices, AcceptsCrLfLineEnds) {
    std::string text = devices({keyboard, relative_pointer});
    std::string crlf;
    // The blank lines between records become a bare carriage return and line feed too, and must
    // still be understood.
    for (const char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_TRUE(input_devices_list_mouse(crlf));
}

TEST(InputDevices, ReadsTheKernelListBelowTheRoot) {
    testing::FIXTURE_TREE with_mouse;
    with_mouse.write("proc/bus/input/devices", devices({keyboard, usb_mouse}));
    EXPECT_TRUE(mouse_listed(with_mouse.root()));

    testing::FIXTURE_TREE without_mouse;
    without_mouse.write("proc/bus/input/devices", devices({keyboard}));
    EXPECT_FALSE(mouse_listed(without_mouse.root()));

    // A missing list file means no mouse, not an error.
    testing::FIXTURE_TREE no_list;
    EXPECT_FALSE(mouse_listed(no_list.root()));
}

}  // namespace
}  // namespace vidmodes
