// A model of the terminal that the renderer's bytes are written for: it takes those bytes and
// keeps the cells, colours and cursor a VT100-style terminal (xterm, tmux) would show, so a test
// can compare what different ways of drawing leave on the screen. Cells compare by their
// character and the colours they show them in (a blank's foreground too: a terminal may draw
// the cursor or a selection in it). With bce, scrolling and erasing fill with the background in
// force (xterm, tmux); without, with the terminal's own (kitty). Tab stops start every 8
// columns; a tab goes to the next, or to the last column.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace penwick {

class TermModel {
 public:
  // The colours in force: kDefault, a palette index, or kRgb | 0xRRGGBB.
  static constexpr int kDefault = -1, kRgb = 0x1000000;
  struct Style {
    int fg = kDefault, bg = kDefault;
    bool bold = false, reverse = false;
    bool operator==(const Style&) const = default;
  };
  struct Cell {
    char32_t ch = ' ';
    Style style;  // in force when it was written
    int Fg() const { return style.reverse ? style.bg : style.fg; }
    int Bg() const { return style.reverse ? style.fg : style.bg; }
    bool operator==(const Cell& o) const {
      return ch == o.ch && Fg() == o.Fg() && Bg() == o.Bg() && style.bold == o.style.bold;
    }
  };

  TermModel(int cols, int rows, bool bce = true)
      : cols_(cols), rows_(rows), bce_(bce), cells_(rows, std::vector<Cell>(cols)), stops_(cols, false) {
    bottom_ = rows - 1;
    for (int c = 8; c < cols; c += 8) stops_[c] = true;  // a terminal starts with a stop every 8 columns
  }

  // Takes bytes; false (with what) at the first one it does not know.
  bool Feed(std::string_view bytes, std::string* what = nullptr) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        size_t used = Escape(bytes.substr(i));
        if (used == 0) {
          if (what)
            *what = "unknown sequence at " + std::to_string(i) + ": " + Printable(bytes.substr(i, 12));
          return false;
        }
        i += used;
      } else if (b == '\r') {
        col_ = 0, wrapPending_ = false, ++i;
      } else if (b == '\n') {
        LineFeed(), ++i;
      } else if (b == '\a') {
        ++i;
      } else if (b == '\t') {  // to the next tab stop, or the last column where none follows
        int next = col_ + 1;
        while (next < cols_ - 1 && !stops_[next]) ++next;
        col_ = std::min(next, cols_ - 1), wrapPending_ = false, ++i;
      } else if (b == '\b') {
        col_ = std::max(col_ - 1, 0), wrapPending_ = false, ++i;
      } else if (b < 0x20) {
        if (what) *what = "control byte " + std::to_string(b);
        return false;
      } else {
        char32_t cp = b;
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        if (extra > 0) cp = b & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < bytes.size(); ++k) cp = cp << 6 | (bytes[i + k] & 0x3F);
        i += 1 + extra;
        Print(cp);
      }
    }
    return true;
  }

  const Cell& At(int row, int col) const { return cells_[row][col]; }
  int Row() const { return row_; }
  int Col() const { return col_; }
  bool CursorVisible() const { return cursorVisible_; }
  const Style& InForce() const { return style_; }
  bool TabStop(int col) const { return stops_[col]; }
  // A row as text (UTF-8) for messages.
  std::string Text(int row) const {
    std::string out;
    for (const Cell& c : cells_[row]) {
      char32_t cp = c.ch;
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6), out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | cp >> 12), out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
    return out;
  }
  bool SameCells(const TermModel& other) const { return cells_ == other.cells_; }

 private:
  static std::string Printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s) out += c < 0x20 ? '^' : static_cast<char>(c);
    return out;
  }

  void Print(char32_t cp) {
    if (wrapPending_) {
      col_ = 0;
      LineFeed();
    }
    if (lineDrawing_ && cp >= 0x60 && cp <= 0x7e) cp = 0x100 + cp;  // marked as a drawing glyph
    cells_[row_][col_] = Cell{cp, style_};
    // The full-width forms take two columns.
    const int width = cp >= 0xFF01 && cp <= 0xFF5E ? 2 : 1;
    if (width == 2 && col_ + 1 < cols_) cells_[row_][++col_] = Cell{' ', style_};
    if (col_ == cols_ - 1)
      wrapPending_ = true;
    else
      ++col_;
  }

  // Down a row; at the bottom margin the region scrolls up.
  void LineFeed() {
    wrapPending_ = false;
    if (row_ == bottom_)
      Scroll(1);
    else if (row_ < rows_ - 1)
      ++row_;
  }

  // A blank as erasing and scrolling leave it.
  Cell Erased() const {
    Style fill;
    if (bce_) fill.bg = style_.reverse ? style_.fg : style_.bg;
    return Cell{' ', fill};
  }

  // Rows of the scroll region up by n (down for negative n); what enters is blank.
  void Scroll(int n) {
    const Cell blank = Erased();
    for (int k = 0; k < std::abs(n); ++k) {
      if (n > 0) {
        for (int r = top_; r < bottom_; ++r) cells_[r] = cells_[r + 1];
        cells_[bottom_].assign(cols_, blank);
      } else {
        for (int r = bottom_; r > top_; --r) cells_[r] = cells_[r - 1];
        cells_[top_].assign(cols_, blank);
      }
    }
  }

  // One escape sequence at the start of s; its length, 0 when not known.
  size_t Escape(std::string_view s) {
    if (s.size() >= 3 && s[1] == '(') {
      lineDrawing_ = s[2] == '0';
      return 3;
    }
    if (s.size() >= 2 && s[1] == '7') {  // the cursor saved, with its colours and character set
      saved_ = Saved{row_, col_, style_, lineDrawing_};
      return 2;
    }
    if (s.size() >= 2 && s[1] == '8') {
      row_ = saved_.row, col_ = saved_.col, style_ = saved_.style, lineDrawing_ = saved_.lineDrawing;
      wrapPending_ = false;
      return 2;
    }
    if (s.size() >= 2 && s[1] == 'H') {  // a tab stop set at the cursor
      stops_[col_] = true;
      return 2;
    }
    if (s.size() >= 2 && s[1] == 'M') {  // reverse index: up a row, scrolling at the top margin
      wrapPending_ = false;
      if (row_ == top_)
        Scroll(-1);
      else if (row_ > 0)
        --row_;
      return 2;
    }
    if (s.size() < 3 || s[1] != '[') return 0;
    size_t i = 2;
    bool privateMode = s[i] == '?';
    if (privateMode) ++i;
    std::string params;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';' || s[i] == ' ')) params += s[i++];
    if (i >= s.size()) return 0;
    const char final = s[i];
    std::vector<int> p;
    std::string part;
    for (char c : params + ";") {
      if (c == ';') {
        p.push_back(part.empty() ? -1 : std::stoi(part));
        part.clear();
      } else if (c != ' ') {
        part += c;
      }
    }
    auto arg = [&](size_t k, int dflt) { return k < p.size() && p[k] > 0 ? p[k] : dflt; };
    if (privateMode) {
      if (params == "25" && (final == 'h' || final == 'l'))
        cursorVisible_ = final == 'h';
      else if (params != "1049")
        return 0;
      return i + 1;
    }
    switch (final) {
      case 'H': row_ = std::min(arg(0, 1), rows_) - 1, col_ = std::min(arg(1, 1), cols_) - 1; break;
      case 'A': row_ = std::max(row_ - arg(0, 1), 0); break;
      case 'B': row_ = std::min(row_ + arg(0, 1), rows_ - 1); break;
      case 'C': col_ = std::min(col_ + arg(0, 1), cols_ - 1); break;
      case 'D': col_ = std::max(col_ - arg(0, 1), 0); break;
      case 'G': col_ = std::min(arg(0, 1), cols_) - 1; break;
      case 'd': row_ = std::min(arg(0, 1), rows_) - 1; break;
      case 'm':
        if (!Sgr(p)) return 0;
        break;
      case 'J':
        if (params != "2") return 0;
        for (auto& r : cells_) r.assign(cols_, Erased());
        break;
      case 'r':
        top_ = arg(0, 1) - 1, bottom_ = std::min(arg(1, rows_), rows_) - 1;
        row_ = col_ = 0;  // DECSTBM homes the cursor
        break;
      case 'S': Scroll(arg(0, 1)); break;
      case 'T': Scroll(-arg(0, 1)); break;
      case 'q': break;  // cursor shape
      case 'g':         // tab stops cleared: the one at the cursor, or all
        if (arg(0, 0) == 3)
          stops_.assign(cols_, false);
        else if (arg(0, 0) == 0)
          stops_[col_] = false;
        else
          return 0;
        break;
      default: return 0;
    }
    // Colours, the cursor's shape and tab stops leave a cursor that waits after the last column
    // waiting.
    if (final != 'm' && final != 'q' && final != 'g') wrapPending_ = false;
    return i + 1;
  }

  // The SGR parameters the renderer sends; false at one it does not.
  bool Sgr(const std::vector<int>& p) {
    for (size_t k = 0; k < p.size(); ++k) {
      const int v = p[k] < 0 ? 0 : p[k];
      auto colour = [&](int& to) {
        if (k + 2 < p.size() && p[k + 1] == 5) {
          to = p[k + 2], k += 2;
          return true;
        }
        if (k + 4 < p.size() && p[k + 1] == 2) {
          to = kRgb | p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4], k += 4;
          return true;
        }
        return false;
      };
      if (v == 0) {
        style_ = Style{};
      } else if (v == 1) {
        style_.bold = true;
      } else if (v == 7) {
        style_.reverse = true;
      } else if (v >= 30 && v <= 37) {
        style_.fg = v - 30;
      } else if (v >= 40 && v <= 47) {
        style_.bg = v - 40;
      } else if (v >= 90 && v <= 97) {
        style_.fg = v - 90 + 8;
      } else if (v == 38 || v == 48) {
        if (!colour(v == 38 ? style_.fg : style_.bg)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  struct Saved {
    int row = 0, col = 0;
    Style style;
    bool lineDrawing = false;
  };

  int cols_, rows_;
  bool bce_;
  std::vector<std::vector<Cell>> cells_;
  std::vector<bool> stops_;
  int row_ = 0, col_ = 0;
  int top_ = 0, bottom_ = 0;
  bool wrapPending_ = false, lineDrawing_ = false, cursorVisible_ = true;
  Style style_;
  Saved saved_;
};

}  // namespace penwick
