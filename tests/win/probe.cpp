// SPDX-License-Identifier: MIT
extern "C" int ProbeAnswer() { return 42; }
