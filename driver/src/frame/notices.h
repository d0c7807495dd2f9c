// SPDX-License-Identifier: MIT
// What the live window shows in place of frames when none can come, in
// words in the picture.
#pragma once

#include "picture.h"

namespace kivo {

enum class Notice { None, NoSignal, DeviceLost, DeviceBusy };

// The notice's name in the trace.
const char* NoticeName(Notice notice);

struct NoticeMask;
// A notice's words in the language the user reads messages in.
const NoticeMask& NoticeMaskOf(Notice notice);

// A notice's words ("no signal", say) in white on a dark picture of
// width x height, as large as fit in most of it, centred.
void DrawNotice(const NoticeMask& mask, int width, int height, Picture& out);

}  // namespace kivo
