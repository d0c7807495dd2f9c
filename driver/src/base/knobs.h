// SPDX-License-Identifier: MIT
// The board's knobs, read from its environment (KIVO_...).
#pragma once

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace kivo {

// The knob's whole text as an integer; nothing when it is unset, empty or
// not wholly one.
template <class Integer>
std::optional<Integer> KnobInteger(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    Integer value{};
    const char* end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace kivo
