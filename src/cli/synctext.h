// The pieces of penwick --sync (sync.cpp) that read and write text alone: how a setting of
// git's is read and written for the shell, what a file-sync tool's conflict copy is called, and
// the lines the folder's own git files must hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace penwick {

// The text as one word for the shell: in single quotes, a quote in it as '\''.
std::string ShellQuoted(std::string_view text);

// The program word of a shell command (the first word, its quotes and backslashes taken off,
// a leading "~/" as home), as git's shell reads a driver's setting. False when there is none,
// a quote is left open, or the word asks for an expansion ($ or `) that only a shell can tell.
bool ProgramWordOf(std::string_view command, const std::string& home, std::string& word);

// The diary whose conflict copy a file-sync tool named name: "work.cat" for
// "work.sync-conflict-20261225-101010-ABCDEFG.cat", "work (Ann's conflicted copy
// 2026-12-25).cat" and "work (conflicted copy 2026-12-25).cat"; empty for any other name.
std::string DiaryOfConflictCopy(const std::string& name);

// text with each of lines that it does not hold as a line of its own added at its end, every
// line ended by a line end; text itself when it holds them all.
std::string WithLines(const std::string& text, const std::vector<std::string>& lines);

}  // namespace penwick
