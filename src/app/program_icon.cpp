// SPDX-License-Identifier: MIT
#include "app/program_icon.h"

#include "app/program_picture.h"

HICON ProgramIcon() {
    // The icon is made on the first call only; every later call returns the same handle.
    static HICON icon = [] {
        constexpr auto pixels = program_picture::Pixels();
        return win::CreateIconFromPixels(program_picture::kSide, program_picture::kSide, pixels.data());
    }();
    return icon;
}
