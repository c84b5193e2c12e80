/*
 * Pure string work with no file or process access: shell quoting and reading a command's first
 * word, mapping conflict copies back to a diary name, and topping up a list of lines. The
 * functions don't call one another and share no state, so they can be used in any order.
 */
#include "cli/synctext.h"

#include <regex>
#include <set>

namespace penwick {

std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool ProgramWordOf(std::string_view command, const std::string& home, std::string& word) {
  word.clear();
  size_t i = command.find_first_not_of(" \t\n");
  if (i == std::string_view::npos) return false;
  // Only the tilde is skipped here; the loop then copies the slash after it. A form such as ~ann/x
  // keeps its tilde.
  if (command.substr(i, 2) == "~/" || command.substr(i) == "~" ||
      (command.size() > i + 1 && command[i] == '~' && (command[i + 1] == ' ' || command[i + 1] == '\t'))) {
    word = home;
    ++i;
  }
  for (; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|') break;
    // On false, word may already hold part of the text, so callers must check the result first.
    if (c == '$' || c == '`' || c == '<' || c == '>' || c == '(' || c == ')') return false;
    if (c == '\\') {
      if (++i == command.size()) return false;
      if (command[i] != '\n') word += command[i];
    } else if (c == '\'') {
      const size_t end = command.find('\'', i + 1);
      if (end == std::string_view::npos) return false;
      word += command.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= command.size()) return false;
        const char d = command[i];
        if (d == '"') break;
        if (d == '$' || d == '`') return false;
        // Inside double quotes a backslash escapes only these five characters; before others it
        // stays, so "a\b" gives a\b.
        if (d == '\\' && i + 1 < command.size() &&
            std::string_view("$`\"\\\n").find(command[i + 1]) != std::string_view::npos) {
          if (command[++i] != '\n') word += command[i];
        } else {
          word += d;
        }
      }
    } else {
      word += c;
    }
  }
  return !word.empty();
}

std::string DiaryOfConflictCopy(const std::string& name) {
  // Syncthing: NAME.sync-conflict-DATE-TIME-DEVICE.cat. Dropbox: NAME (WHO's conflicted copy
  // DATE).cat, its quote plain or typographic. Nextcloud: NAME (conflicted copy DATE[ TIME]).cat.
  static const std::regex syncthing(R"(^(.+)\.sync-conflict-[0-9]{8}-[0-9]{6}-[A-Z0-9]{7}(\.[cC][aA][tT])$)");
  static const std::regex named(
      "^(.+) \\((?:.+(?:'|\xE2\x80\x99)s )?conflicted copy [0-9]{4}-[0-9]{2}-[0-9]{2}(?: [0-9]{4,6})?\\)"
      "(\\.[cC][aA][tT])$");
  std::smatch match;
  // The first group is greedy, so a copy of a copy loses only its last marker.
  if (std::regex_match(name, match, syncthing) || std::regex_match(name, match, named))
    return match[1].str() + match[2].str();
  return "";
}

std::string WithLines(const std::string& text, const std::vector<std::string>& lines) {
  std::set<std::string> held;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Lets a file with CRLF line ends match.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    held.insert(line);
    start = end + 1;
  }
  std::string result = text;
  for (const std::string& line : lines) {
    if (held.count(line) != 0) continue;
    // Ends an unterminated last line, which the first added line would otherwise extend.
    if (!result.empty() && result.back() != '\n') result += '\n';
    result += line + '\n';
    // A line repeated in lines is added once.
    held.insert(line);
  }
  return result;
}

}  // namespace penwick
