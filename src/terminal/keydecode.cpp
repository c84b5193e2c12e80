#include "terminal/keydecode.h"

#include <algorithm>
#include <cctype>

#include "host/cp437.h"
#include "pc/keys.h"

namespace penwick {

namespace {

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// Scan codes of Alt+letter, a to z.
constexpr int16_t kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

Decoded Key(int16_t key, size_t used) { return {DecodeStatus::Key, key, used}; }
Decoded Drop(size_t used) { return {DecodeStatus::Drop, 0, used}; }

// Function key n (1-12) with modifiers.
int16_t FunctionKey(int n, int mods) {
  if (n >= 1 && n <= 10) {
    if (mods & kAlt) return static_cast<int16_t>(-(103 + n));
    if (mods & kCtrl) return static_cast<int16_t>(-(93 + n));
    if (mods & kShift) return static_cast<int16_t>(-(83 + n));
    return static_cast<int16_t>(-(58 + n));
  }
  int i = n - 11;  // F11, F12
  if (mods & kAlt) return static_cast<int16_t>(-(139 + i));
  if (mods & kCtrl) return static_cast<int16_t>(-(137 + i));
  if (mods & kShift) return static_cast<int16_t>(-(135 + i));
  return static_cast<int16_t>(-(133 + i));
}

// Cursor and editing block: plain, Ctrl and Alt scan codes.
struct EditKey {
  int16_t plain, ctrl, alt;
};
constexpr EditKey kUpKey{72, 141, 152}, kDownKey{80, 145, 160}, kRightKey{77, 116, 157},
    kLeftKey{75, 115, 155}, kHomeKey{71, 119, 151}, kEndKey{79, 117, 159}, kInsKey{82, 146, 162},
    kDelKey{83, 147, 163}, kPgUpKey{73, 132, 153}, kPgDnKey{81, 118, 161};

int16_t Edit(const EditKey& k, int mods) {
  if (mods & kCtrl) return static_cast<int16_t>(-k.ctrl);
  if (mods & kAlt) return static_cast<int16_t>(-k.alt);
  return static_cast<int16_t>(-k.plain);
}

// The key named by a final byte of ESC [ ... or ESC O ...; 0 when none.
int16_t ByFinal(char final, int mods) {
  switch (final) {
    case 'A': return Edit(kUpKey, mods);
    case 'B': return Edit(kDownKey, mods);
    case 'C': return Edit(kRightKey, mods);
    case 'D': return Edit(kLeftKey, mods);
    case 'H': return Edit(kHomeKey, mods);
    case 'F': return Edit(kEndKey, mods);
    case 'P': return FunctionKey(1, mods);
    case 'Q': return FunctionKey(2, mods);
    case 'R': return FunctionKey(3, mods);
    case 'S': return FunctionKey(4, mods);
    case 'Z': return key::kShiftTab;
    default: return 0;
  }
}

// ESC [ n ~ forms.
int16_t ByNumber(int n, int mods) {
  switch (n) {
    // clang-format off
    case 1: case 7: return Edit(kHomeKey, mods);
    // clang-format on
    case 2: return Edit(kInsKey, mods);
    case 3: return Edit(kDelKey, mods);
    // clang-format off
    case 4: case 8: return Edit(kEndKey, mods);
    // clang-format on
    case 5: return Edit(kPgUpKey, mods);
    case 6: return Edit(kPgDnKey, mods);
    // clang-format off
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(n == 15 ? 5 : n - 10, mods);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(n - 11, mods);
    case 23: case 24: return FunctionKey(n - 12, mods);
    // clang-format on
    default: return 0;
  }
}

// Finals of ESC [ ... that name a cursor or function key.
bool NamesCursorOrFunctionKey(char final) {
  return (final >= 'A' && final <= 'D') || final == 'H' || final == 'F' || (final >= 'P' && final <= 'S');
}

// ESC [ code ; mods u (keys reported with their modifiers).
int16_t ByCodepoint(int code, int mods) {
  bool ctrl = mods & kCtrl;
  if (code == key::kEnter) return ctrl ? key::kCtrlEnter : key::kEnter;
  if (code == 127) return ctrl ? key::kCtrlBackspace : key::kBackspace;
  if (code == key::kTab) return ctrl ? key::kCtrlTab : ((mods & kShift) ? key::kShiftTab : key::kTab);
  if (code == key::kEscape) return key::kEscape;
  if (ctrl && code >= 'a' && code <= 'z') return static_cast<int16_t>(code - 'a' + 1);
  if (code >= 32 && code < 127) return static_cast<int16_t>(code);
  return 0;
}

// The button bits of a report, without its modifiers (4 Shift, 8 Alt, 16 Ctrl); false for
// motion and for buttons other than the three and the wheel's two.
bool MouseButtonOf(int bits, MouseButton& button) {
  if (bits & 32) return false;
  switch (bits & ~(4 | 8 | 16)) {
    case 0: button = MouseButton::Left; return true;
    case 1: button = MouseButton::Middle; return true;
    case 2: button = MouseButton::Right; return true;
    case 64: button = MouseButton::WheelUp; return true;
    case 65: button = MouseButton::WheelDown; return true;
    default: return false;
  }
}

Decoded Mouse(const MouseEvent& event, size_t used, MouseEvent* out) {
  if (out) *out = event;
  return Key(key::kMouse, used);
}

// b starts with ESC [ <: ESC [ < b ; col ; row, then M for a press or m for a release.
Decoded SgrMouse(std::string_view b, bool moreMayCome, MouseEvent* out) {
  int params[3] = {0, 0, 0};
  int count = 0;
  for (size_t i = 3; i < b.size(); ++i) {
    char c = b[i];
    if (c >= '0' && c <= '9') {
      params[count] = std::min(params[count] * 10 + (c - '0'), 100000);
    } else if (c == ';' && count < 2) {
      ++count;
    } else if ((c == 'M' || c == 'm') && count == 2) {
      MouseEvent event;
      event.press = c == 'M';
      event.col = params[1];
      event.row = params[2];
      if (!MouseButtonOf(params[0], event.button) || event.col < 1 || event.row < 1) return Drop(i + 1);
      return Mouse(event, i + 1, out);
    } else {
      return Drop(i);  // not a report after all: what came so far goes
    }
  }
  if (moreMayCome) return {DecodeStatus::NeedMore, 0, 0};
  return Drop(b.size());
}

// b starts with ESC [ M: three bytes follow, each the value plus 32 (a release has button 3,
// which does not say which button).
Decoded OldMouse(std::string_view b, bool moreMayCome, MouseEvent* out) {
  if (b.size() < 6) return moreMayCome ? Decoded{DecodeStatus::NeedMore, 0, 0} : Drop(b.size());
  const int bits = static_cast<unsigned char>(b[3]) - 32;
  MouseEvent event;
  event.col = static_cast<unsigned char>(b[4]) - 32;
  event.row = static_cast<unsigned char>(b[5]) - 32;
  if ((bits & 3) == 3 && !(bits & (32 | 64))) {
    event.press = false;
  } else if (!MouseButtonOf(bits, event.button)) {
    return Drop(6);
  }
  if (event.col < 1 || event.row < 1) return Drop(6);
  return Mouse(event, 6, out);
}

Decoded Csi(std::string_view b, bool moreMayCome) {
  // b starts with ESC [. Parameters are digits and ';', then one final byte from 0x40 to 0x7E.
  size_t i = 2;
  if (i < b.size() && b[i] == '[') {  // the Linux console's F1-F5: ESC [ [ A-E
    if (i + 1 >= b.size()) return moreMayCome ? Decoded{DecodeStatus::NeedMore, 0, 0} : Drop(b.size());
    char f = b[i + 1];
    if (f >= 'A' && f <= 'E') return Key(FunctionKey(f - 'A' + 1, 0), 4);
    return Drop(4);
  }
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool any = false;
  for (; i < b.size(); ++i) {
    char c = b[i];
    if (c >= '0' && c <= '9') {
      if (count < 4) params[count] = std::min(params[count] * 10 + (c - '0'), 100000);
      any = true;
    } else if (c == ';' || c == ':') {
      ++count;
      any = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      size_t used = i + 1;
      int mods = count >= 1 && params[1] > 0 ? params[1] - 1 : 0;
      int16_t key = 0;
      if (mods == kAlt && (c == '~' || NamesCursorOrFunctionKey(c))) {
        // Escape glued to the next key by a multiplexer: Escape first, then the key.
        int16_t plain = c == '~' ? ByNumber(params[0], 0) : ByFinal(c, 0);
        if (plain) return {DecodeStatus::Key, key::kEscape, used, plain};
      }
      if (c == '~')
        key = ByNumber(params[0], mods);
      else if (c == '^' || c == '@')  // rxvt: Ctrl, and Ctrl+Shift
        key = ByNumber(params[0], kCtrl);
      else if (c >= 'a' && c <= 'd' && !any)  // rxvt: Shift+arrows, taken as the arrows
        key = ByFinal(static_cast<char>(c - 'a' + 'A'), 0);
      else if (c == 'u')
        key = ByCodepoint(params[0], mods);
      else
        key = ByFinal(c, mods);
      return key ? Key(key, used) : Drop(used);
    } else if (c == '$' && any && count == 0) {
      int16_t key = ByNumber(params[0], 0);  // rxvt: Shift with an editing key, taken as the key
      return key ? Key(key, i + 1) : Drop(i + 1);
    } else if (c >= 0x20 && c <= 0x3F) {
      continue;  // other parameter or intermediate bytes
    } else {
      return Drop(i);  // not a sequence after all
    }
  }
  if (moreMayCome) return {DecodeStatus::NeedMore, 0, 0};
  return Drop(b.size());
}

// Keys some terminals send in a form the rules above read otherwise. st outside keypad-transmit
// mode sends Delete as ESC [ P (F1 in the rules above, a form no terminal we know sends for F1),
// Insert as ESC [ 4 h and Ctrl+End as ESC [ J.
const KeyTable& BuiltInSequences() {
  static const KeyTable table = [] {
    KeyTable t;
    t.Add("\x1b[P", key::kDel);
    t.Add("\x1b[4h", key::kIns);
    t.Add("\x1b[J", key::kCtrlEnd);
    return t;
  }();
  return table;
}

}  // namespace

void KeyTable::Add(std::string_view sequence, int16_t key) {
  if (sequence.size() < 2 || sequence[0] != '\x1b') return;
  for (const auto& [known, code] : entries_)
    if (known == sequence) return;
  entries_.emplace_back(sequence, key);
}

std::optional<Decoded> KeyTable::Match(std::string_view bytes, bool moreMayCome) const {
  const std::pair<std::string, int16_t>* best = nullptr;
  bool longer = false;
  for (const auto& entry : entries_) {
    const std::string& seq = entry.first;
    if (bytes.starts_with(seq)) {
      if (!best || seq.size() > best->first.size()) best = &entry;
    } else if (seq.size() > bytes.size() && std::string_view(seq).starts_with(bytes)) {
      longer = true;
    }
  }
  if (longer && moreMayCome) return Decoded{DecodeStatus::NeedMore, 0, 0};
  if (best) return Key(best->second, best->first.size());
  return std::nullopt;
}

void AddTerminalQuirks(std::string_view term, KeyTable& table) {
  if (term.starts_with("alacritty")) table.TakeLineFeedAsEnter();
}

std::span<const TerminfoKey> TerminfoKeys() {
  // clang-format off
  static constexpr TerminfoKey kKeys[] = {
      {"kcuu1", key::kUp},      {"kcud1", key::kDown},     {"kcub1", key::kLeft},      {"kcuf1", key::kRight},
      {"khome", key::kHome},    {"kend", key::kEnd},       {"kich1", key::kIns},       {"kdch1", key::kDel},
      {"kpp", key::kPgUp},      {"knp", key::kPgDn},       {"kcbt", key::kShiftTab},   {"kcbt2", key::kShiftTab},
      {"kf1", key::kF1},        {"kf2", key::kF2},         {"kf3", key::kF3},          {"kf4", key::kF4},
      {"kf5", key::kF5},        {"kf6", key::kF6},         {"kf7", key::kF7},          {"kf8", key::kF8},
      {"kf9", key::kF9},        {"kf10", key::kF10},
      {"kUP5", key::kCtrlUp},   {"kDN5", key::kCtrlDown},  {"kLFT5", key::kCtrlLeft},  {"kRIT5", key::kCtrlRight},
      {"kHOM5", key::kCtrlHome}, {"kEND5", key::kCtrlEnd}, {"kPRV5", key::kCtrlPgUp},  {"kNXT5", key::kCtrlPgDn},
      {"kIC5", key::kCtrlIns},  {"kDC5", key::kCtrlDel},
  };

  // clang-format on
  return kKeys;
}

Decoded DecodeKey(std::string_view b, bool utf8, bool moreMayCome, const KeyTable* table, MouseEvent* mouse) {
  auto b0 = static_cast<unsigned char>(b[0]);
  if (b0 == 27 && table) {
    if (std::optional<Decoded> d = table->Match(b, moreMayCome)) return *d;
  }
  if (b0 == 27) {
    if (std::optional<Decoded> d = BuiltInSequences().Match(b, moreMayCome)) return *d;
    if (b.size() == 1) return moreMayCome ? Decoded{DecodeStatus::NeedMore, 0, 0} : Key(key::kEscape, 1);
    char b1 = b[1];
    if (b1 == '[') {
      if (b.size() == 2 && moreMayCome) return {DecodeStatus::NeedMore, 0, 0};
      if (b.size() > 2 && b[2] == '<') return SgrMouse(b, moreMayCome, mouse);
      if (b.size() > 2 && b[2] == 'M') return OldMouse(b, moreMayCome, mouse);
      return Csi(b, moreMayCome);
    }
    if (b1 == 'O') {
      if (b.size() == 2) return moreMayCome ? Decoded{DecodeStatus::NeedMore, 0, 0} : Key(key::kAltO, 2);
      char f = b[2];
      // rxvt sends Ctrl+arrows as ESC O a to d.
      int16_t key = f >= 'a' && f <= 'd' ? ByFinal(static_cast<char>(f - 'a' + 'A'), kCtrl) : ByFinal(f, 0);
      return key ? Key(key, 3) : Drop(3);
    }
    auto c = static_cast<unsigned char>(b1);
    if (std::isalpha(c)) return Key(static_cast<int16_t>(-kAltLetter[std::tolower(c) - 'a']), 2);
    if (c >= '1' && c <= '9') return Key(static_cast<int16_t>(key::kAlt1 - (c - '1')), 2);
    if (c == '0') return Key(key::kAlt0, 2);
    if (c == key::kEscape) return Key(key::kEscape, 1);  // Escape pressed twice: the first one alone
    return Drop(2);                                      // other Alt combinations
  }
  if (b0 == '\n' && table && table->LineFeedIsEnter()) return Key(key::kEnter, 1);
  if (b0 == 127) return Key(key::kBackspace, 1);
  if (b0 == 0) return Key(key::kCtrlAt, 1);
  if (b0 < 0x80) return Key(static_cast<int16_t>(b0), 1);
  if (!utf8) return Key(static_cast<int16_t>(b0), 1);
  char32_t cp;
  int len = DecodeUtf8(b, cp);
  if (len < 0) return moreMayCome ? Decoded{DecodeStatus::NeedMore, 0, 0} : Drop(b.size());
  if (len == 0) return Drop(1);
  int byte = UnicodeToCp437(cp);
  if (byte < 0x80) {  // no code page 437 form, or a glyph of a control code
    Decoded foreign{DecodeStatus::Foreign, 0, static_cast<size_t>(len)};
    foreign.codePoint = cp;
    return foreign;
  }
  return Key(static_cast<int16_t>(byte), static_cast<size_t>(len));
}

}  // namespace penwick
