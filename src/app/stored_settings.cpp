// SPDX-License-Identifier: MIT
#include "app/stored_settings.h"

#include "vcl/inifiles.h"

using namespace vcl;

// For example, 0 and 1000 both give 1, and 42 stays 42.
int FileNumberInRange(int number) {
    return number < kFirstFileNumber || number > kLastFileNumber ? kFirstFileNumber : number;
}

// There are always at least three digits: 7 gives "007", and 1000 gives "1000".
AnsiString FileNumberText(int number) { return Format("%03d", {number}); }

StoredSettings ReadStoredSettings(const AnsiString& path) {
    TIniFile ini(path);
    StoredSettings values;
    // Each key's default is the struct's own value, so a missing key keeps it.
    for (const StoredInteger& integer : kStoredIntegers)
        values.*integer.value = ini.ReadInteger(integer.section, integer.key, values.*integer.value);
    // The number is clamped after it is read, so a stored 0 loads as 1.
    values.number = FileNumberInRange(values.number);
    values.name = ini.ReadString(kNameSection, kNameKey, values.name);
    return values;
}

void WriteStoredSettings(const AnsiString& path, const StoredSettings& values) {
    TIniFile ini(path);
    // Keys are written in the same table order as they are read.
    for (const StoredInteger& integer : kStoredIntegers)
        ini.WriteInteger(integer.section, integer.key, values.*integer.value);
    ini.WriteString(kNameSection, kNameKey, values.name);
}
