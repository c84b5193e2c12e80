// Help files: where they lie, which there are, and their text as lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace penwick {

inline constexpr int kHelpPageLines = 16;
inline constexpr int kHelpMaxPages = 256;
inline constexpr int kHelpMaxTopics = 60;

// The help directory, ending in "/": HELP when set, else HELP/ below the current directory when
// it exists, else the directory installed with the program.
std::string HelpDirectory();
// The help directory of the installed program: share/penwick/help beside its bin/, else the
// directory set when it was built.
std::string InstalledHelpDirectory();

// The topics of dir: the part before the dot of every regular file named 1 to 8 characters and
// ".HLP" (without regard to case), sorted by name, at most 60.
std::vector<std::string> HelpTopics(const std::string& dir);

// Reads the help file name + ".HLP" of dir, the name compared without regard to case. False
// when there is no such file or it cannot be read.
bool ReadHelpFile(const std::string& dir, const std::string& name, std::vector<std::string>& lines);

// The lines of a help file's bytes: CR ends a line and the byte after it is skipped unseen; the
// text ends at the first Ctrl-Z; at most 256 pages.
std::vector<std::string> HelpLines(std::string_view bytes);

}  // namespace penwick
