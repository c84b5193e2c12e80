#include "app/printing.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "app/commands.h"
#include "app/fatal.h"
#include "host/programend.h"
#include "kit/windows.h"
#include "pc/machine.h"
#include "services/dates.h"

namespace penwick {

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr int kLineWidth = 60;

// The diary's name as printed: up to the first "." among the first 9 characters.
std::string PrintedDiaryName(const std::string& name) {
  std::string first = name.substr(0, 9);
  return first.substr(0, first.find('.'));
}

// Calls take(word) for every word of text, in order.
template <typename Take>
void ForEachWord(std::string_view text, Take&& take) {
  size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    take(text.substr(at, end - at));
    at = end;
  }
}

bool PrinterAnswers() {
  int status[4];
  for (int port = 1; port <= 4; ++port) status[port - 1] = PrinterPortStatus(port);
  for (int s : status)
    if (s == 144 || s == 208) return true;
  return false;
}

}  // namespace

int CountWords(const std::string& text) {
  int count = 0;
  ForEachWord(text, [&](std::string_view) { ++count; });
  return count;
}

std::string GetWord(const std::string& text, int i) {
  std::string found;
  int n = 0;
  ForEachWord(text, [&](std::string_view word) {
    if (++n == i) found = word;
  });
  return found;
}

int TextLength(const std::string& text) { return static_cast<int>(text.size()); }

std::string PageOfEntry(const std::string& diaryName, const std::string& date, const std::string& heading,
                        const std::string& text) {
  std::string page = "\n\r\n\n\r\n";
  page += "\x1bl\x08";
  page += kLineEnd;
  std::string weekday = FormatDate(date, "W");
  std::string longDate = FormatDate(date, "N");
  page +=
      "\x1b"
      "E";
  page += kLineEnd;
  page += "          Diary: " + PrintedDiaryName(diaryName) + "    Heading: " + heading + kLineEnd;
  page += std::string(15, ' ') + weekday + " " + longDate + kLineEnd;
  page +=
      "\x1b"
      "F";
  page += kLineEnd;

  // Each word goes with one blank before it onto lines of at most 60 characters. A word too
  // long for any line is printed whole on a line of its own, and the next word starts a new
  // line.
  std::string line;
  ForEachWord(text, [&](std::string_view word) {
    if (!line.empty() && line.size() + word.size() + 1 > kLineWidth) {
      page += line + kLineEnd;
      line.clear();
    }
    line += ' ';
    line += word;
  });
  page += line + kLineEnd;
  page += "\f";
  page += kLineEnd;
  return page;
}

namespace {

void TellPrinterNotResponding() {
  for (int i = 0; i < 3; ++i) Bell();
  LocateCursor(4, 22);
  SetColour(14, 1);
  PrintText("Printer is not responding properly");
  NewLine();
  WaitForKeyReady(2000);
  LocateCursor(4, 22);
  SetColour(1, 1);
  PrintText(std::string(40, ' '));
}

}  // namespace

bool PrintEntry(const std::string& diaryName, const std::string& date, const std::string& heading,
                const std::string& text) {
  switch (PrinterSend(PageOfEntry(diaryName, date, heading, text))) {
    case PrinterResult::Sent: return true;
    case PrinterResult::Failed: PENWICK_FATAL(EIO, "PENWICK1");
    case PrinterResult::NotResponding: break;
  }
  TellPrinterNotResponding();
  return false;
}

namespace {

std::string Padded(std::string text, size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

}  // namespace

Place PrintCommand(Session& s) {
  if (!PrinterAnswers()) {
    TellPrinterNotResponding();
    return Place::MainMenu;
  }
  if (s.menu.commandCode == 41) {
    // The loaded date and heading belong to the entry in memory only while it is the one
    // opened from the list; a text written since then is printed under its own.
    if (s.entry.openedRecord != 0)
      PrintEntry(s.program.currentDiaryName, s.entry.loadedDate, s.entry.loadedHeading, s.entry.entryText);
    else
      PrintEntry(s.program.currentDiaryName, Padded(s.entry.entryDate, 8), Padded(s.entry.entryHeading, 20),
                 s.entry.entryText);
  } else if (s.menu.commandCode == 42) {
    // The diary's entries are printed from the diary itself: the entry held in memory, saved
    // or not, is left as it was.
    int32_t records = 0;
    EndIfFailed(s.diary.RecordCount(records));
    for (int32_t k = 1; k < records; ++k) {
      // A damaged entry has nothing that may be shown, on paper either.
      bool good = false;
      EndIfFailed(s.diary.ReadRecord(k + 1, s.recordBuffer, &good));
      if (!good) continue;
      if (!PrintEntry(s.program.currentDiaryName, FieldText(s.recordBuffer, Field::Date),
                      FieldText(s.recordBuffer, Field::Heading), FieldText(s.recordBuffer, Field::Text)))
        break;
    }
  }
  return Place::MainMenu;
}

}  // namespace penwick
