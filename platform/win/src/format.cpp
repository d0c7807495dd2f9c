// SPDX-License-Identifier: MIT
#include "win/win.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Limit for each formatted piece and for the whole output; wsprintfA writes at most 1023
// characters plus the NUL, so the caller's buffer must hold 1024 bytes.
constexpr std::size_t kLimit = 1024;  // bytes, the terminating NUL included

bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '0' || c == '#'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Formats one conversion; `directive` runs from '%' to the conversion letter.
std::string FormatOne(const std::string& directive, char conversion, va_list& args) {
    // snprintf cuts each piece to 1023 characters, so a field such as "%2000d" comes out shortened
    // here.
    char piece[kLimit];
    switch (conversion) {
        case 's': {
            const char* text = va_arg(args, const char*);
            // A null string prints as "(null)" and is never handed to snprintf.
            std::snprintf(piece, sizeof piece, directive.c_str(), text ? text : "(null)");
            break;
        }
        case 'c':
            // A char argument arrives promoted to int through the ellipsis, so it is read as int.
            std::snprintf(piece, sizeof piece, directive.c_str(), va_arg(args, int));
            break;
        case 'd':
        case 'i':
            std::snprintf(piece, sizeof piece, directive.c_str(), va_arg(args, int));
            break;
        default:  // u, x, X
            std::snprintf(piece, sizeof piece, directive.c_str(), va_arg(args, unsigned));
            break;
    }
    return piece;
}

}  // namespace

int wsprintfA(char* buffer, const char* format, ...) {
    if (!buffer || !format) return 0;
    va_list args;
    va_start(args, format);
    std::string out;
    // The loop stops once the output reaches the limit, so the rest of a long format is not walked
    // and its arguments are not read.
    for (const char* p = format; *p && out.size() < kLimit; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // `start` keeps the '%', so the directive built from it begins with it; p moves to the
        // character after.
        const char* start = p++;
        // "%%" writes one '%' and consumes no argument.
        if (*p == '%') {
            out += '%';
            continue;
        }
        while (IsFlag(*p)) ++p;
        while (IsDigit(*p)) ++p;
        if (*p == '.') {
            ++p;
            while (IsDigit(*p)) ++p;
        }
        // The directive holds '%', flags, width and precision: for "%-08.3lx" it is "%-08.3", so
        // the l skipped next never reaches snprintf and the value is read as a plain unsigned.
        std::string directive(start, p);  // without size modifiers, which are all 32-bit here
        while (*p == 'l' || *p == 'h') ++p;
        char conversion = *p;
        // strchr also matches the string's terminating NUL, so the end of the format is tested on
        // its own.
        if (std::strchr("sdiuxXc", conversion) == nullptr || conversion == '\0') {
            // No argument is consumed: "%5q" is copied as "%5" and then 'q'; a "%5" at the end of
            // the format is copied and ends the loop.
            out.append(start, p);  // not a conversion: copied as it stands
            if (!*p) break;
            out += *p;
            continue;
        }
        // Each recognised conversion consumes exactly one argument, in order.
        out += FormatOne(directive + conversion, conversion, args);
    }
    va_end(args);
    // A piece appended just under the limit can overshoot it: 1020 characters plus a 10-character
    // piece become 1023.
    if (out.size() > kLimit - 1) out.resize(kLimit - 1);
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    // The count excludes the terminating NUL.
    return static_cast<int>(out.size());
}
