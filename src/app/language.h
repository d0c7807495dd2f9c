// SPDX-License-Identifier: MIT
// The program's texts in its user's language: English as written in the code,
// or Japanese from the message catalogue "duvez". The environment decides
// once, at start-up; a missing catalogue leaves every text in English.
#pragma once

#include <string>

constexpr const char* kTextDomain = "duvez";

// Chooses the language from the environment and finds the catalogue for
// the executable at `executablePath` (see MessageCatalogueFolder).
void ChooseLanguage(const std::string& executablePath);
// `english` in the chosen language; itself when the catalogue lacks it.
const char* Tr(const char* english);
// Marks a text for the catalogue where Tr translates it later.
#define TrNoop(english) english
