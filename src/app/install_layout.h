// SPDX-License-Identifier: MIT
// Where DUVEZ's files stand. Installed, DUVEZ is laid out as
//   <prefix>/bin/DUVEZ
//   <prefix>/lib/duvez/libplatform_win.so and QORDCI32.DLL (its private library folder)
//   <prefix>/share/locale/ja/LC_MESSAGES/duvez.mo (its Japanese texts)
// and it counts as installed when its private library folder holds the
// system-API library. Anywhere else (a build folder, a copied folder) it keeps
// its settings beside itself; installed, in the user's settings folder.
#pragma once

#include <string>

constexpr const char* kSystemLibraryName = "libplatform_win.so";

// "<the executable's folder>/../lib/duvez/"
std::string PrivateLibraryFolder(const std::string& executablePath);
bool IsInstalledExecutable(const std::string& executablePath);
// The folder of the message catalogues (<language>/LC_MESSAGES/duvez.mo):
// "<prefix>/share/locale" when installed, else "locale" beside the executable.
std::string MessageCatalogueFolder(const std::string& executablePath);
// "<the user's config folder>/DUVEZ", where an installed DUVEZ keeps its settings.
std::string UserSettingsFolder();
