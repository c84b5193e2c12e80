// A small, slow model of the edit box and its line splitting, written from their rules and
// kept apart from the control's own code, for a fuzz target to hold the control to after every
// key. Characters are 16-bit, so the insertion point can be a code no text holds.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keys.h"

namespace penwick::model {

using Text = std::u16string;
constexpr char16_t kBlank = u' ';
constexpr char16_t kPoint = 0x100;   // the insertion point, while a line re-wraps
constexpr char16_t kFollow = 0x200;  // added to the one character whose place is followed

inline bool AllBlank(const Text& t) { return t.find_first_not_of(kBlank) == Text::npos; }

inline Text Trimmed(const Text& t) {
  const size_t a = t.find_first_not_of(kBlank);
  if (a == Text::npos) return Text();
  return t.substr(a, t.find_last_not_of(kBlank) - a + 1);
}

inline Text TrimmedRight(const Text& t) {
  const size_t b = t.find_last_not_of(kBlank);
  return b == Text::npos ? Text() : t.substr(0, b + 1);
}

inline Text Reduced(const Text& t) {
  Text out;
  for (char16_t c : t)
    if (!(c == kBlank && !out.empty() && out.back() == kBlank)) out.push_back(c);
  return out;
}

// A line whose word goes on into the next, as the two join: the blanks after its last letter
// are padding and go, and an insertion point after them stands right after that letter.
inline Text WordPart(const Text& line) {
  Text t = TrimmedRight(line);
  if (!t.empty() && t.back() == kPoint) {
    t.pop_back();
    t = TrimmedRight(t) + kPoint;
  }
  return t;
}

struct Split {
  Text line;
  std::u16string_view rest;
  bool hard = false;  // broken inside a word
};

// The line splitting rule: the last blank at positions 2 to width + 1 of the text followed by
// width blanks; without one, a hard break at width.
inline Split SplitText(std::u16string_view text, int width) {
  const size_t w = static_cast<size_t>(width), n = text.size();
  auto blankAt = [&](size_t p) { return p <= n ? text[p - 1] == kBlank : n > 0 && p <= n + w; };
  size_t k = w + 1;
  while (k > 1 && !blankAt(k)) --k;
  Split s;
  s.hard = k == 1;
  const size_t length = s.hard ? w : k - 1, restFrom = s.hard ? w : k;
  s.line = Text(text.substr(0, std::min(length, n)));
  s.line.resize(w, kBlank);
  s.rest = restFrom < n ? text.substr(restFrom) : std::u16string_view();
  while (!s.rest.empty() && s.rest.back() == kBlank) s.rest.remove_suffix(1);
  return s;
}

struct Box {
  int width = 0, count = 0;
  std::vector<Text> lines;   // lines[0] is line 1
  std::vector<bool> goesOn;  // line k ends inside a word that goes on at the start of line k + 1
  int row = 1, column = 1;
  bool insert = true, ctrlQ = false;

  Box(const std::string& text, int w, int n) : width(w), count(n), lines(n), goesOn(n, false) {
    Text t;
    for (unsigned char c : text) t.push_back(c);
    Fill(1, t);
  }

  Text& Line(int k) { return lines[static_cast<size_t>(k - 1)]; }

  void Fill(int from, const Text& whole) {
    std::u16string_view text = whole;
    for (int k = from; k <= count; ++k) {
      Split s = SplitText(text, width);
      Line(k) = s.line;
      goesOn[static_cast<size_t>(k - 1)] = s.hard && !s.rest.empty() && k < count;
      text = s.rest;
    }
  }

  bool Glued(int k) const {
    if (k < 1 || k >= count || !goesOn[static_cast<size_t>(k - 1)]) return false;
    const Text& next = lines[static_cast<size_t>(k)];
    return !AllBlank(lines[static_cast<size_t>(k - 1)]) && next[0] != kBlank;
  }

  // Lines from..count as one text, a glued word without a blank, trimmed, runs of blanks one.
  Text Joined(int from, int k0 = 0, const Text* first = nullptr) const {
    Text t;
    for (int k = from; k <= count; ++k) {
      const Text& l = k == k0 && first != nullptr ? *first : lines[static_cast<size_t>(k - 1)];
      if (Glued(k))
        t += WordPart(l);
      else
        t += l + kBlank;
    }
    return Reduced(Trimmed(t));
  }

  // Finds and clears the tagged character in lines from..count; false when none is there.
  bool Find(int from, char16_t tag, int& r, int& x) {
    for (int k = from; k <= count; ++k) {
      for (size_t i = 0; i < Line(k).size(); ++i) {
        char16_t& c = Line(k)[i];
        if (c == kPoint || (tag == kFollow && (c & kFollow) != 0)) {
          c = static_cast<char16_t>(c & 0xff);
          r = k;
          x = static_cast<int>(i) + 1;
          return true;
        }
      }
    }
    return false;
  }

  void InsertChar(char16_t ch, int& r, int& x) {
    Text marked =
        Line(r).substr(0, static_cast<size_t>(x - 1)) + kPoint + Line(r).substr(static_cast<size_t>(x - 1));
    if (marked.back() == kBlank) {
      marked.pop_back();
      marked[static_cast<size_t>(x - 1)] = ch;
      Line(r) = marked;
      x += 1;
      return;
    }
    const int from = r;
    Fill(from, Joined(from, from, &marked));
    if (!Find(from, kPoint, r, x)) {
      r = count + 1;
      x = 1;
      return;
    }
    Line(r)[static_cast<size_t>(x - 1)] = ch;
    x += 1;
  }

  void Type(char16_t ch) {
    int landedRow = 0, landedColumn = 0;
    if (insert) {
      InsertChar(ch, row, column);
      if (row > count) {
        row = count;
        column = width;
      } else {
        landedRow = row;
        landedColumn = column - 1;
      }
    } else {
      if (column > width) {
        if (row < count) {
          row += 1;
          column = 1;
        } else {
          column = width;
        }
      }
      Line(row)[static_cast<size_t>(column - 1)] = ch;
      landedRow = row;
      landedColumn = column;
      if (column < width)
        column += 1;
      else if (row < count) {
        row += 1;
        column = 1;
      }
    }
    if (ch == kBlank && landedRow != 0 && AllBlank(Line(landedRow).substr(static_cast<size_t>(landedColumn))))
      goesOn[static_cast<size_t>(landedRow - 1)] = false;
    if (ctrlQ && ch == u'y' && landedRow != 0) {
      row = landedRow;
      column = landedColumn;
      for (int c = column; c <= width; ++c) Line(row)[static_cast<size_t>(c - 1)] = kBlank;
      goesOn[static_cast<size_t>(row - 1)] = false;
    }
    ctrlQ = false;
  }

  void Delete(int x) {
    if (x < 1 || x > width) return;
    Line(row).erase(static_cast<size_t>(x - 1), 1);
    Line(row).push_back(kBlank);
  }

  void Break() {
    if (row == count || !AllBlank(Line(count))) return;
    const size_t x = static_cast<size_t>(column - 1);
    Text moved = Line(row).substr(x);
    moved.resize(static_cast<size_t>(width), kBlank);
    Line(row) = Line(row).substr(0, x) + Text(static_cast<size_t>(width) - x, kBlank);
    lines.pop_back();
    lines.insert(lines.begin() + row, moved);
    const bool on = goesOn[static_cast<size_t>(row - 1)];
    goesOn.pop_back();
    goesOn.insert(goesOn.begin() + row, on);
    goesOn[static_cast<size_t>(row - 1)] = false;
    goesOn.back() = false;
    row += 1;
    column = 1;
  }

  void RemoveLine() {
    if (row < count) {
      lines.erase(lines.begin() + (row - 1));
      lines.emplace_back(static_cast<size_t>(width), kBlank);
      goesOn.erase(goesOn.begin() + (row - 1));
      goesOn.push_back(false);
      if (row > 1) goesOn[static_cast<size_t>(row - 2)] = false;
    }
    column = 1;
  }

  // Backspace at column 1 of a line below the first.
  void Join() {
    if (Glued(row - 1)) {
      // No blank between the two parts of the word: the lines from the one above re-wrap, and
      // the cursor stays on its character.
      bool tagged = false;
      for (int r = row; r <= count && !tagged; ++r)
        for (char16_t& c : Line(r))
          if (c != kBlank) {
            c = static_cast<char16_t>(c | kFollow);
            tagged = true;
            break;
          }
      Fill(row - 1, Joined(row - 1));
      int r = 0, x = 0;
      if (tagged && Find(row - 1, kFollow, r, x)) {
        row = r;
        column = x;
      } else {
        row = count;
        column = width;
      }
      return;
    }
    // The blank goes in after the line above as on a box of twice the lines, so that nothing it
    // pushes down is lost before it is taken out again.
    Box wide = *this;
    wide.count = 2 * count;
    wide.lines.resize(static_cast<size_t>(wide.count), Text(static_cast<size_t>(width), kBlank));
    wide.goesOn.resize(static_cast<size_t>(wide.count), false);
    int r = row - 1, x = width + 1;
    wide.InsertChar(kBlank, r, x);
    auto keep = [&] {
      wide.lines.resize(static_cast<size_t>(count));
      wide.goesOn.resize(static_cast<size_t>(count));
      wide.goesOn.back() = false;
      lines = wide.lines;
      goesOn = wide.goesOn;
    };
    if (r > count) {
      keep();
      row = count;
      column = width;
      return;
    }
    Text& line = wide.Line(r);
    const size_t at = static_cast<size_t>(x);  // the blank stands at column x - 1
    if (at <= 2) {
      line.erase(0, at);
      x -= 1;
      if (r > 1) wide.goesOn[static_cast<size_t>(r - 2)] = false;
    } else if (line[at - 3] == kBlank) {
      line.erase(at - 3, 2);
      x -= 1;
    } else {
      line.erase(at - 2, 1);
    }
    line.resize(static_cast<size_t>(width), kBlank);
    bool spilled = false;
    for (int k = count + 1; k <= wide.count; ++k) spilled = spilled || !AllBlank(wide.Line(k));
    const Text rest = spilled ? wide.Joined(r) : Text();
    keep();
    row = r;
    column = x;
    if (spilled) Fill(row, rest);
  }

  // A mark lasts while its word still reaches across the line end.
  void ForgetEndedWords() {
    for (int k = 1; k <= count; ++k)
      if (goesOn[static_cast<size_t>(k - 1)] && (k == count || AllBlank(Line(k)) || Line(k + 1)[0] == kBlank))
        goesOn[static_cast<size_t>(k - 1)] = false;
  }

  bool BlankAt(int x) { return x > width || Line(row)[static_cast<size_t>(x - 1)] == kBlank; }

  // Undo as the rules tell it, with whole copies: a step is the box before and after one
  // change; a run of typed characters up to and including a blank is one step.
  struct Shot {
    std::vector<Text> lines;
    std::vector<bool> goesOn;
    int row, column;
  };
  struct Step {
    Shot before, after;
  };
  std::vector<Step> undone, redone;
  bool runOpen = false;
  Shot runStart;

  Shot Take() const { return {lines, goesOn, row, column}; }
  void Put(const Shot& s) {
    lines = s.lines;
    goesOn = s.goesOn;
    row = s.row;
    column = s.column;
  }
  void Made(const Shot& before) {
    const Shot after = Take();
    if (after.lines == before.lines && after.goesOn == before.goesOn) return;
    undone.push_back({before, after});
    redone.clear();
  }
  void EndRun() {
    if (runOpen) Made(runStart);
    runOpen = false;
  }

  // The key's effect with the history's; false for an undo or redo with nothing to take.
  bool Edit(int k) {
    const bool typed = k >= 32 && k <= 255 && !(ctrlQ && k == u'y');
    if (!typed) EndRun();
    if (k == key::kCtrlU || k == key::kCtrlR) {
      std::vector<Step>& from = k == key::kCtrlU ? undone : redone;
      std::vector<Step>& to = k == key::kCtrlU ? redone : undone;
      if (from.empty()) return false;
      Put(k == key::kCtrlU ? from.back().before : from.back().after);
      to.push_back(from.back());
      from.pop_back();
      ctrlQ = false;
      return true;
    }
    const Shot before = typed && runOpen ? runStart : Take();
    Key(k);
    if (typed && k != ' ') {
      if (!runOpen) runStart = before;
      runOpen = true;
    } else if (k >= 32 && k <= 255) {
      runOpen = false;
      Made(before);
    } else if (k == key::kDel || k == key::kBackspace || k == key::kEnter || k == key::kCtrlZ) {
      Made(before);
    }
    return true;
  }

  void Key(int k) {
    switch (k) {
      case key::kIns: insert = !insert; break;
      case key::kLeft: column = column > 1 ? column - 1 : 1; break;
      case key::kRight:
        if (column < width) column += 1;
        break;
      case key::kUp: row = row > 1 ? row - 1 : 1; break;
      case key::kDown: row = row < count ? row + 1 : count; break;
      case key::kHome: column = 1; break;
      case key::kEnd: {
        const size_t last = Line(row).find_last_not_of(kBlank);
        column = last == Text::npos ? 1 : static_cast<int>(last) + 2;
        break;
      }
      case key::kCtrlRight:
        if (column <= width) {
          while (column < width && !BlankAt(column)) ++column;
          while (column < width && BlankAt(column)) ++column;
        }
        break;
      case key::kCtrlLeft:
        while (column > 1 && !BlankAt(column)) --column;
        while (column > 1 && BlankAt(column)) --column;
        while (column > 1 && !BlankAt(column)) --column;
        if (column > 1) ++column;
        break;
      case key::kDel: Delete(column); break;
      case key::kBackspace:
        if (column > 1) {
          Delete(column - 1);
          column -= 1;
        } else if (row == 1) {
          Fill(1, Joined(1));
        } else {
          Join();
        }
        break;
      case key::kEnter: Break(); break;
      case key::kCtrlZ: RemoveLine(); break;
      case key::kCtrlQ: ctrlQ = true; break;
      default:
        if (k >= 32 && k <= 255) Type(static_cast<char16_t>(k));
        break;
    }
    ForgetEndedWords();
  }
};

}  // namespace penwick::model
