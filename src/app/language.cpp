// SPDX-License-Identifier: MIT
#include "app/language.h"

#include "app/install_layout.h"
#include "win/win.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace {

bool japanese = false;

bool IsPlainC(const char* locale) { return !locale || !std::strcmp(locale, "C") || !std::strcmp(locale, "POSIX"); }

// The C library's catalogues follow LANGUAGE, but not where the messages'
// locale is "C", which is what a Japanese locale that was never generated
// gives; C.UTF-8 is built into the C library, so it always exists. Runs at
// start-up, before the board's threads, which read the environment too.
void LetCataloguesSpeakJapanese() {
    if (IsPlainC(std::setlocale(LC_MESSAGES, ""))) std::setlocale(LC_MESSAGES, "C.UTF-8");
    setenv("LANGUAGE", "ja", 1);
}

}  // namespace

void ChooseLanguage(const std::string& executablePath) {
    japanese = win::UserMessageLanguage() == "ja";
    if (!japanese) return;
    LetCataloguesSpeakJapanese();
    bindtextdomain(kTextDomain, MessageCatalogueFolder(executablePath).c_str());
    // The texts are UTF-8 whatever the locale's codeset.
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}

const char* Tr(const char* english) { return japanese ? dgettext(kTextDomain, english) : english; }
