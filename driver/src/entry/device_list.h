// SPDX-License-Identifier: MIT
// The capture devices present now, as the program's device menu and
// `--list-devices` show them: each named by its card, the virtual board not
// among them (the program adds it, in its own words).
#pragma once

#include "v4l2/device_calls.h"

#include <chrono>
#include <string>
#include <vector>

namespace kivo {

struct ListedDevice {
    std::string path;     // the node, by its stable name where it has one
    std::string name;     // its card; where two share one, told apart (NameApart)
    std::string problem;  // empty when the board can use it; else why not, in words
    std::vector<std::string> offers;  // with detail: a line a pixel format, its sizes and rates
};

// Probes each of `nodes` in order: video capture devices that stream frames
// the board converts are listed; a node that cannot be opened (no
// permission, say) is listed under its file name with the reason, as it may
// be one; other nodes are left out. With `detail`, what each device offers
// is listed too ("MJPEG 1920x1080 at 30, 60; 1280x720 at 30").
std::vector<ListedDevice> ProbeDevices(DeviceCalls& calls, const std::vector<std::string>& nodes, bool detail = false);

// The same for the system's nodes, from a thread of its own: a device slow
// to answer holds the caller at most `wait`, and what was not probed by then
// is left out.
std::vector<ListedDevice> ListDevicesWithin(std::chrono::milliseconds wait, bool detail = false);

// Devices whose names are the same get the part of their path that differs
// from the others' (whole words between '-' and '_'), in brackets.
void NameApart(std::vector<ListedDevice>& devices);

// One line a device: "PATH<tab>NAME<tab>PROBLEM", then its offers, a line
// each after a tab. Tabs and line ends in a name become spaces.
std::string FormatDeviceList(const std::vector<ListedDevice>& devices);

// Whether two paths are the same node (links followed).
bool SameNode(const std::string& a, const std::string& b);

}  // namespace kivo
