// SPDX-License-Identifier: MIT
#include "win/win.h"

#include <cctype>
#include <string_view>

namespace win {

namespace {

// The first name of a list split by ':' that is not empty.
std::string_view FirstName(std::string_view names) {
    std::size_t start = names.find_first_not_of(':');
    if (start == std::string_view::npos) return {};
    return names.substr(start, names.find(':', start) - start);
}

// The letters a locale's or language's name starts with: "ja" of
// "ja_JP.UTF-8@x", "C" of "C.UTF-8".
std::string_view LanguagePart(std::string_view name) {
    std::size_t letters = 0;
    while (letters < name.size() && std::isalpha(static_cast<unsigned char>(name[letters]))) ++letters;
    return name.substr(0, letters);
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

std::string UserMessageLanguage(const Environment& environment) {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = environment(variable);
        if (!value) continue;
        // LANGUAGE lists languages by preference; the others name one locale.
        std::string_view first = FirstName(value);
        if (first.empty()) continue;
        std::string code = LowerCase(LanguagePart(first));
        // The C locale's messages are English.
        if (code.empty() || code == "c" || code == "posix") return "en";
        return code;
    }
    return "en";
}

}  // namespace win
