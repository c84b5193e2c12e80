// Printing of the entry in memory or of the whole diary, one page per entry.
#pragma once

#include <string>

namespace penwick {

// The bytes of one printed page of an entry of the diary named diaryName.
std::string PageOfEntry(const std::string& diaryName, const std::string& date, const std::string& heading,
                        const std::string& text);
// Sends that page to the printer; a failing printer ends the program. False when the printer
// stopped taking bytes, which the user has then been told.
bool PrintEntry(const std::string& diaryName, const std::string& date, const std::string& heading,
                const std::string& text);

// Words are the runs of non-blank characters; the blank is the only separator.
int CountWords(const std::string& text);
// Word i (from 1), or "" when the text has fewer words.
std::string GetWord(const std::string& text, int i);
int TextLength(const std::string& text);

}  // namespace penwick
