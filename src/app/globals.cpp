// SPDX-License-Identifier: MIT
#include "app/globals.h"

TDisplayWnd* DisplayWnd = nullptr;
TSettingWnd* SettingWnd = nullptr;
KIVODLL* BoardDll = nullptr;
// Set when the board could not be opened; WinMain clears it before creating the display window,
// and a nonzero value skips the rest of start-up.
int StartupFailed = 0;
