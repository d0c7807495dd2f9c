// SPDX-License-Identifier: MIT
// What the settings file holds, and its reads and writes: key by key, in the
// order of the table below, each its own profile operation. The fuzz target
// of the settings file goes through these same calls.
#pragma once

#include "vcl/sysutils.h"

#include <array>

// The capture's file number: 1 to 999, shown with three digits. A number
// outside that range gives the first.
constexpr int kFirstFileNumber = 1;
constexpr int kLastFileNumber = 999;
int FileNumberInRange(int number);
vcl::AnsiString FileNumberText(int number);

// The values as stored; the defaults are what a missing key reads as.
struct StoredSettings {
    int x = 50;
    int y = 50;
    int size = 3;
    int userW = 480;
    int userH = 360;
    int format = 2;
    int number = kFirstFileNumber;
    vcl::AnsiString name = "TempFile";
    bool operator==(const StoredSettings&) const = default;
};

// The integer keys in the order read and written; the name key follows them.
struct StoredInteger {
    const char* section;
    const char* key;
    int StoredSettings::*value;
};
constexpr std::array<StoredInteger, 7> kStoredIntegers{{
    {"SYSTEM", "X", &StoredSettings::x},
    {"SYSTEM", "Y", &StoredSettings::y},
    {"SYSTEM", "Size", &StoredSettings::size},
    {"SYSTEM", "UserW", &StoredSettings::userW},
    {"SYSTEM", "UserH", &StoredSettings::userH},
    {"FILE", "Format", &StoredSettings::format},
    {"FILE", "Number", &StoredSettings::number},
}};
constexpr const char* kNameSection = "FILE";
constexpr const char* kNameKey = "Name";

// A number outside the file numbers reads as the first.
StoredSettings ReadStoredSettings(const vcl::AnsiString& path);
// Raises EInOutError, naming the file, when a key cannot be written.
void WriteStoredSettings(const vcl::AnsiString& path, const StoredSettings& values);
