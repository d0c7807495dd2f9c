// SPDX-License-Identifier: MIT
// The user's message language, read from the environment's names alone.
#include "win/win.h"

#include <map>

#include <gtest/gtest.h>

namespace {

// The lambda owns the map, moved into it, so the c_str pointers it returns stay valid while the
// Environment lives. Names not in the map give null, as an unset variable does.
win::Environment EnvironmentOf(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const char* name) -> const char* {
        auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

}  // namespace

TEST(Language, TheFirstLanguageNamedDecidesInTheCLibrarysOrder) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        std::string expected;
    };
    // LANGUAGE is checked first, then LC_ALL, LC_MESSAGES and LANG. An empty value, or a LANGUAGE
    // of colons alone, counts as unset. C, C.UTF-8 and POSIX give "en", and so does nothing set.
    // Otherwise the language part before '_', '.' or '@' is taken and lowered, e.g. "JA_JP" gives
    // "ja".
    const Case cases[] = {
        {"nothing set", {}, "en"},
        {"a Japanese LANG", {{"LANG", "ja_JP.UTF-8"}}, "ja"},
        {"a bare language", {{"LANG", "ja"}}, "ja"},
        {"another codeset and a modifier", {{"LANG", "ja_JP.eucJP@x"}}, "ja"},
        {"the C locale", {{"LANG", "C"}}, "en"},
        {"the C locale in UTF-8", {{"LANG", "C.UTF-8"}}, "en"},
        {"POSIX", {{"LANG", "POSIX"}}, "en"},
        {"another language", {{"LANG", "de_DE.UTF-8"}}, "de"},
        {"a language that only starts like Japanese", {{"LANG", "jv_ID"}}, "jv"},
        {"LANGUAGE with LANG=C", {{"LANGUAGE", "ja"}, {"LANG", "C"}}, "ja"},
        {"LANGUAGE before LC_ALL", {{"LANGUAGE", "ja_JP:en"}, {"LC_ALL", "en_US.UTF-8"}}, "ja"},
        {"LANGUAGE's first language counts", {{"LANGUAGE", "en:ja"}, {"LANG", "ja_JP.UTF-8"}}, "en"},
        {"empty entries of LANGUAGE are skipped", {{"LANGUAGE", "::ja:en"}}, "ja"},
        {"an empty LANGUAGE is not set", {{"LANGUAGE", ""}, {"LANG", "ja_JP.UTF-8"}}, "ja"},
        {"LANGUAGE of colons alone is not set", {{"LANGUAGE", ":"}, {"LANG", "ja_JP.UTF-8"}}, "ja"},
        {"LC_ALL before LC_MESSAGES", {{"LC_ALL", "C"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, "en"},
        {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, "ja"},
        {"an empty LC_ALL is not set", {{"LC_ALL", ""}, {"LANG", "ja_JP.UTF-8"}}, "ja"},
        {"upper case", {{"LANG", "JA_JP"}}, "ja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(win::UserMessageLanguage(EnvironmentOf(c.variables)), c.expected);
    }
}
