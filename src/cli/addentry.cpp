// --add FILE.cat [--date MM/DD/YY] [--heading TEXT] [TEXT...]: one new entry from the shell,
// its text the words given or standard input, appended under the diary's lock as the program
// saves a new entry (one record after the last, one flush).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commanddiary.h"
#include "cli/modes.h"
#include "dates/storeddate.h"
#include "formats/diaryreaders.h"
#include "host/files.h"
#include "host/programend.h"

namespace penwick {

namespace {

// Standard input beyond this is far more than an entry holds.
constexpr size_t kMostInput = size_t{1} << 20;

int Refuse(const CommandIo& io, const std::string& message) {
  std::fprintf(io.err, "penwick: %s\n", message.c_str());
  return kExitBadInput;
}

// A date as the date field holds it: MM/DD/YY, a calendar date by the exports' rule.
bool IsDateField(const std::string& text, int thisYear) {
  if (text.size() != 8 || text[2] != '/' || text[5] != '/') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7})
    if (text[i] < '0' || text[i] > '9') return false;
  CivilDate date;
  return StoredCalendarDate(text, thisYear, date);
}

std::string_view Trimmed(std::string_view text) {
  const char* blank = " \t\r\n";
  const size_t first = text.find_first_not_of(blank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// All of the descriptor, up to limit bytes and one more. 0, or the errno of the failure.
int ReadAll(int fd, std::string& text, size_t limit) {
  text.clear();
  char buffer[65536];
  while (text.size() <= limit) {
    size_t got = 0;
    if (int err = ReadUpTo(fd, buffer, sizeof buffer, got)) return err;
    if (got == 0) break;
    text.append(buffer, got);
  }
  return 0;
}

class AddEntry {
 public:
  AddEntry(const ModeArguments& arguments, const Settings& settings, const CommandIo& io)
      : arguments_(arguments), settings_(settings), io_(io), today_(LocalToday()) {}

  int Run() {
    std::vector<std::string> ignored;  // today is always in its own two-digit window
    std::string date = StoredDateOf(today_, today_.year, ignored);
    if (const std::string* given = arguments_.Value("--date")) {
      if (!IsDateField(*given, today_.year)) return Refuse(io_, "--date takes MM/DD/YY, a calendar date");
      date = *given;
    }
    entry_.date = date;
    const std::string* heading = arguments_.Value("--heading");
    if (heading != nullptr) {
      ImportedEntry shaped;
      if (!ShapeHeading(*heading, shaped)) return Refuse(io_, "the heading is not valid UTF-8");
      if (!shaped.titleInText.empty()) return Refuse(io_, "a heading holds at most 20 characters");
      entry_.heading = shaped.heading;
      entry_.notes = shaped.notes;
    }
    const bool fromInput = arguments_.words.empty();
    if (fromInput && arguments_.password.fd == 0)
      return Refuse(io_, "--password-fd 0 is the input of --add; give another descriptor");
    // Words, or input that is no terminal, are checked before the password is asked; text
    // typed on the terminal is asked for once the diary is open, so that nothing typed is lost
    // to a wrong password or a diary in use.
    const bool typed = fromInput && isatty(io_.in) == 1;
    if (!typed) {
      if (int status = TakeText()) return status;
    }
    CommandDiary opened(settings_, io_.err);
    if (int status = opened.Open(arguments_.diary, arguments_.password, CommandDiary::Access::Write))
      return status;
    if (typed) {
      std::fputs("Type the entry's text, then Ctrl+D at the start of a line:\n", io_.err);
      if (int status = TakeText()) return status;
    }
    Diary& diary = opened.File();
    int32_t records = 0;
    if (DiaryError e = diary.RecordCount(records)) return opened.Fail(e);
    RecordBuffer plain;
    StoreField(plain, Field::Date, entry_.date);
    StoreField(plain, Field::Heading, entry_.heading);
    StoreField(plain, Field::Text, entry_.text);
    if (DiaryError e = diary.WriteRecord(records + 1, plain)) return opened.Fail(e);
    for (const std::string& note : entry_.notes) opened.Say("penwick: " + note);
    opened.Say("penwick: entry " + std::to_string(records) + " added to " + arguments_.diary);
    return kExitOk;
  }

 private:
  // The text from the words or the input, shaped into the entry: 0, or the status of a refusal.
  int TakeText() {
    std::string text;
    if (arguments_.words.empty()) {
      if (int err = ReadAll(io_.in, text, kMostInput))
        return Refuse(io_, std::string("cannot read the text: ") + std::strerror(err));
    } else {
      for (const std::string& word : arguments_.words) text += (text.empty() ? "" : " ") + word;
    }
    if (text.size() > kMostInput) return TooLong();
    const std::string_view trimmed = Trimmed(text);
    if (trimmed.empty()) return Refuse(io_, "the entry's text is empty");
    ImportedEntry shaped;
    bool valid;
    if (arguments_.Has("--heading")) {
      BodyBuilder body;
      valid = body.AddText(trimmed);
      body.Finish(shaped);
      shaped.heading = entry_.heading;
    } else {
      valid = ShapeTitledText(trimmed, shaped);
    }
    if (!valid) return Refuse(io_, "the text is not valid UTF-8");
    for (const std::string& note : shaped.notes) {
      if (note.find(" cut to ") != std::string::npos) return TooLong();
      // The heading taken from a long first line is what --add is told to do: nothing to say.
      if (note.find("title longer") == std::string::npos) entry_.notes.push_back(note);
    }
    entry_.heading = std::move(shaped.heading);
    entry_.text = std::move(shaped.text);
    return 0;
  }

  int TooLong() {
    return Refuse(io_, "the text is longer than " + std::to_string(kTextWidth) + " characters");
  }

  const ModeArguments& arguments_;
  const Settings& settings_;
  const CommandIo& io_;
  const CivilDate today_;
  ImportedEntry entry_;
};

}  // namespace

int RunAddMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io) {
  return AddEntry(arguments, settings, io).Run();
}

}  // namespace penwick
