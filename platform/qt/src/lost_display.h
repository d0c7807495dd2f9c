// SPDX-License-Identifier: MIT
// The display going away under the program (the X server ends with the
// session): the program ends as when asked to, not as Qt would end it.
#pragma once

namespace vcl::qt {

// From when the screen opens to when it closes.
void WatchForLostDisplay();
void StopWatchingForLostDisplay();

}  // namespace vcl::qt
