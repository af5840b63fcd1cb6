// vidmodes: lists the display modes this machine offers, recommends the
// 640x480 mode with the most colours and says whether a mouse is present.
#include "linux_graphics.h"
#include "survey.h"

#include <iostream>

int main() {
    vidmodes::LINUX_GRAPHICS graphics;
    return vidmodes::run_survey(graphics, std::cout);
}
