// SPDX-License-Identifier: MIT
#include "app/install_layout.h"

#include "vcl/sysutils.h"
#include "win/win.h"

using namespace vcl;

std::string PrivateLibraryFolder(const std::string& executablePath) {
    // ExtractFilePath keeps the trailing separator, so "/opt/x/bin/DUVEZ" gives
    // "/opt/x/bin/../lib/duvez/"; the ".." is left unresolved.
    return ExtractFilePath(executablePath) + "../lib/duvez/";
}

bool IsInstalledExecutable(const std::string& executablePath) {
    // Being installed is judged only by whether this one file exists.
    return FileExists(PrivateLibraryFolder(executablePath) + kSystemLibraryName);
}

std::string MessageCatalogueFolder(const std::string& executablePath) {
    if (IsInstalledExecutable(executablePath)) return ExtractFilePath(executablePath) + "../share/locale";
    return ExtractFilePath(executablePath) + "locale";
}

// There is no separator after "DUVEZ", so callers append "/" themselves.
std::string UserSettingsFolder() { return win::UserConfigFolder() + "DUVEZ"; }
