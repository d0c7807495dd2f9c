// SPDX-License-Identifier: MIT
// What the live window shows in place of frames when none can come, in
// words in the picture.
#pragma once

#include "picture.h"

namespace kivo {

enum class Notice { None, NoSignal, DeviceLost, DeviceBusy };

// The notice's name in the trace.
const char* NoticeName(Notice notice);

// A notice ("no signal", say): its words in white on a dark picture of
// width x height, as large as fit in most of it, centred.
void DrawNotice(Notice notice, int width, int height, Picture& out);

}  // namespace kivo
