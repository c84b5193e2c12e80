// Every key the program acts on, as five common terminals send it, through the decoder with the
// terminal's own description loaded, as at start.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pc/keys.h"
#include "terminal/keydecode.h"
#include "terminal/terminal.h"

using namespace penwick;

namespace {

// One row is one decoding: the bytes are given to DecodeKey with the table of the named terminal,
// and code and then are what must come out. A terminal may have several rows for one key, as xterm
// has for Up, when it has more than one form of it.
struct Sent {
  // The name of a terminfo entry, looked up as it stands, so it must be spelled as the terminfo
  // database has it. Rows with the same name share one loaded table and need not stand together.
  const char* terminal;
  // Only a label for failure messages; nothing is compared with it. That is why rxvt-unicode's
  // ShiftUp can expect plain kUp: the expectation is in code alone.
  const char* key;
  // Read up to the first zero byte, so a row cannot hold one. In a new row mind the C++ rule that
  // \x takes every hex digit after it: "\x1b[A" is three bytes because [ is no hex digit, but a
  // letter from a to f straight after \x1b would be swallowed into the escape.
  const char* bytes;
  // The key expected first. The same bytes may stand for different keys on different terminals:
  // "\n" is kEnter for alacritty's KeypadEnter but kCtrlEnter for st-256color's CtrlJ.
  int16_t code;
  // Rows that leave it out still check something: the decoder must then report 0, no second key.
  // With it, "\x1b[1;3H" has to give kEscape in code and kHome here, both from one call.
  int16_t then = 0;  // the key read after code (an Escape glued to it)
};

// What each terminal sends in the modes the program leaves it in (normal cursor keys), and the
// application-mode forms its description names. The Linux console sends Ctrl+arrows, Ctrl+Home
// and the like as the plain keys; screen passes the outer terminal's modified keys on (xterm's
// here); tmux sends Ctrl+Enter, Ctrl+Backspace and Ctrl+Tab with extended keys on.
// clang-format off
const Sent kSent[] = {
    {"xterm", "Up", "\x1b[A", key::kUp},                 {"xterm", "Up", "\x1bOA", key::kUp},
    {"xterm", "Down", "\x1b[B", key::kDown},             {"xterm", "Left", "\x1b[D", key::kLeft},
    {"xterm", "Right", "\x1b[C", key::kRight},           {"xterm", "Home", "\x1b[H", key::kHome},
    {"xterm", "Home", "\x1bOH", key::kHome},             {"xterm", "End", "\x1b[F", key::kEnd},
    {"xterm", "End", "\x1bOF", key::kEnd},               {"xterm", "Ins", "\x1b[2~", key::kIns},
    {"xterm", "Del", "\x1b[3~", key::kDel},              {"xterm", "PgUp", "\x1b[5~", key::kPgUp},
    {"xterm", "PgDn", "\x1b[6~", key::kPgDn},            {"xterm", "F1", "\x1bOP", key::kF1},
    {"xterm", "F10", "\x1b[21~", key::kF10},             {"xterm", "ShiftTab", "\x1b[Z", key::kShiftTab},
    {"xterm", "CtrlLeft", "\x1b[1;5D", key::kCtrlLeft},  {"xterm", "CtrlRight", "\x1b[1;5C", key::kCtrlRight},
    {"xterm", "CtrlHome", "\x1b[1;5H", key::kCtrlHome},  {"xterm", "CtrlEnd", "\x1b[1;5F", key::kCtrlEnd},
    {"xterm", "CtrlPgUp", "\x1b[5;5~", key::kCtrlPgUp},  {"xterm", "CtrlPgDn", "\x1b[6;5~", key::kCtrlPgDn},
    {"xterm", "Backspace", "\x7f", key::kBackspace},     {"xterm", "Enter", "\r", key::kEnter},
    {"xterm", "Esc", "\x1b", key::kEscape},              {"xterm", "Tab", "\t", key::kTab},

    {"rxvt-unicode", "Up", "\x1b[A", key::kUp},          {"rxvt-unicode", "Down", "\x1b[B", key::kDown},
    {"rxvt-unicode", "Left", "\x1b[D", key::kLeft},      {"rxvt-unicode", "Right", "\x1b[C", key::kRight},
    {"rxvt-unicode", "ShiftUp", "\x1b[a", key::kUp},     {"rxvt-unicode", "ShiftDown", "\x1b[b", key::kDown},
    {"rxvt-unicode", "ShiftRight", "\x1b[c", key::kRight}, {"rxvt-unicode", "ShiftLeft", "\x1b[d", key::kLeft},
    {"rxvt-unicode", "Home", "\x1b[7~", key::kHome},     {"rxvt-unicode", "End", "\x1b[8~", key::kEnd},
    {"rxvt-unicode", "ShiftHome", "\x1b[7$", key::kHome}, {"rxvt-unicode", "ShiftEnd", "\x1b[8$", key::kEnd},
    {"rxvt-unicode", "Ins", "\x1b[2~", key::kIns},       {"rxvt-unicode", "Del", "\x1b[3~", key::kDel},
    {"rxvt-unicode", "PgUp", "\x1b[5~", key::kPgUp},     {"rxvt-unicode", "PgDn", "\x1b[6~", key::kPgDn},
    {"rxvt-unicode", "F1", "\x1b[11~", key::kF1},        {"rxvt-unicode", "F10", "\x1b[21~", key::kF10},
    {"rxvt-unicode", "ShiftTab", "\x1b[Z", key::kShiftTab},
    {"rxvt-unicode", "CtrlUp", "\x1bOa", key::kCtrlUp},          {"rxvt-unicode", "CtrlDown", "\x1bOb", key::kCtrlDown},
    {"rxvt-unicode", "CtrlLeft", "\x1bOd", key::kCtrlLeft}, {"rxvt-unicode", "CtrlRight", "\x1bOc", key::kCtrlRight},
    {"rxvt-unicode", "CtrlHome", "\x1b[7^", key::kCtrlHome}, {"rxvt-unicode", "CtrlEnd", "\x1b[8^", key::kCtrlEnd},
    {"rxvt-unicode", "CtrlPgUp", "\x1b[5^", key::kCtrlPgUp}, {"rxvt-unicode", "CtrlPgDn", "\x1b[6^", key::kCtrlPgDn},
    {"rxvt-unicode", "CtrlDel", "\x1b[3^", key::kCtrlDel},        {"rxvt-unicode", "CtrlShiftHome", "\x1b[7@", key::kCtrlHome},
    {"rxvt-unicode", "Backspace", "\x7f", key::kBackspace}, {"rxvt-unicode", "Backspace", "\b", key::kBackspace},
    {"rxvt-unicode", "Enter", "\r", key::kEnter},        {"rxvt-unicode", "Esc", "\x1b", key::kEscape},

    {"linux", "Up", "\x1b[A", key::kUp},                 {"linux", "Down", "\x1b[B", key::kDown},
    {"linux", "Left", "\x1b[D", key::kLeft},             {"linux", "Right", "\x1b[C", key::kRight},
    {"linux", "Home", "\x1b[1~", key::kHome},            {"linux", "End", "\x1b[4~", key::kEnd},
    {"linux", "Ins", "\x1b[2~", key::kIns},              {"linux", "Del", "\x1b[3~", key::kDel},
    {"linux", "PgUp", "\x1b[5~", key::kPgUp},            {"linux", "PgDn", "\x1b[6~", key::kPgDn},
    {"linux", "F1", "\x1b[[A", key::kF1},                {"linux", "F10", "\x1b[21~", key::kF10},
    {"linux", "ShiftTab", "\x1b\t", key::kShiftTab},     {"linux", "ShiftTab", "\x1b[Z", key::kShiftTab},
    {"linux", "Backspace", "\x7f", key::kBackspace},     {"linux", "Enter", "\r", key::kEnter},
    {"linux", "Esc", "\x1b", key::kEscape},              {"linux", "Tab", "\t", key::kTab},

    {"screen", "Up", "\x1b[A", key::kUp},                {"screen", "Up", "\x1bOA", key::kUp},
    {"screen", "Down", "\x1b[B", key::kDown},            {"screen", "Left", "\x1b[D", key::kLeft},
    {"screen", "Right", "\x1b[C", key::kRight},          {"screen", "Home", "\x1b[1~", key::kHome},
    {"screen", "End", "\x1b[4~", key::kEnd},             {"screen", "Ins", "\x1b[2~", key::kIns},
    {"screen", "Del", "\x1b[3~", key::kDel},             {"screen", "PgUp", "\x1b[5~", key::kPgUp},
    {"screen", "PgDn", "\x1b[6~", key::kPgDn},           {"screen", "F1", "\x1bOP", key::kF1},
    {"screen", "ShiftTab", "\x1b[Z", key::kShiftTab},    {"screen", "CtrlLeft", "\x1b[1;5D", key::kCtrlLeft},
    {"screen", "CtrlRight", "\x1b[1;5C", key::kCtrlRight}, {"screen", "Backspace", "\x7f", key::kBackspace},
    {"screen", "Enter", "\r", key::kEnter},              {"screen", "Esc", "\x1b", key::kEscape},

    {"tmux", "Up", "\x1b[A", key::kUp},                  {"tmux", "Up", "\x1bOA", key::kUp},
    {"tmux", "Down", "\x1b[B", key::kDown},              {"tmux", "Left", "\x1b[D", key::kLeft},
    {"tmux", "Right", "\x1b[C", key::kRight},            {"tmux", "Home", "\x1b[1~", key::kHome},
    {"tmux", "End", "\x1b[4~", key::kEnd},               {"tmux", "Ins", "\x1b[2~", key::kIns},
    {"tmux", "Del", "\x1b[3~", key::kDel},               {"tmux", "PgUp", "\x1b[5~", key::kPgUp},
    {"tmux", "PgDn", "\x1b[6~", key::kPgDn},             {"tmux", "F1", "\x1bOP", key::kF1},
    {"tmux", "ShiftTab", "\x1b[Z", key::kShiftTab},      {"tmux", "CtrlLeft", "\x1b[1;5D", key::kCtrlLeft},
    {"tmux", "CtrlRight", "\x1b[1;5C", key::kCtrlRight}, {"tmux", "CtrlHome", "\x1b[1;5H", key::kCtrlHome},
    {"tmux", "CtrlEnd", "\x1b[1;5F", key::kCtrlEnd},     {"tmux", "CtrlPgUp", "\x1b[5;5~", key::kCtrlPgUp},
    {"tmux", "CtrlPgDn", "\x1b[6;5~", key::kCtrlPgDn},   {"tmux", "CtrlEnter", "\x1b[13;5u", key::kCtrlEnter},
    {"tmux", "CtrlBackspace", "\x1b[127;5u", key::kCtrlBackspace}, {"tmux", "CtrlTab", "\x1b[9;5u", key::kCtrlTab},
    {"tmux", "Backspace", "\x7f", key::kBackspace},      {"tmux", "Enter", "\r", key::kEnter},
    {"tmux", "Esc", "\x1b", key::kEscape},               {"tmux", "Tab", "\t", key::kTab},
    // Escape then Home typed in xterm within tmux's escape time (500 ms by default), as tmux
    // passes them on; xterm's Alt+PgDn, read the same way.
    {"tmux", "EscHome", "\x1b[1;3H", key::kEscape, key::kHome},
    {"xterm", "AltPgDn", "\x1b[6;3~", key::kEscape, key::kPgDn},

    // Recorded under Xvfb from st 0.9, alacritty 0.11, kitty 0.26, xfce4-terminal (VTE) and
    // mlterm on Debian 12, keys sent by xdotool, with NumLock off; with NumLock on the keypad
    // gives its digits and '.', and every other key the same bytes.
    {"st-256color", "Del", "\x1b[P", key::kDel},           {"st-256color", "Ins", "\x1b[4h", key::kIns},
    {"st-256color", "CtrlEnd", "\x1b[J", key::kCtrlEnd},   {"st-256color", "Home", "\x1b[H", key::kHome},
    {"st-256color", "End", "\x1b[4~", key::kEnd},          {"st-256color", "Enter", "\r", key::kEnter},
    {"st-256color", "KeypadEnter", "\r", key::kEnter},     {"st-256color", "CtrlJ", "\n", key::kCtrlEnter},
    {"st-256color", "F1", "\x1bOP", key::kF1},             {"st-256color", "F10", "\x1b[21~", key::kF10},
    {"st-256color", "ShiftF1", "\x1b[1;2P", key::kShiftF1}, {"st-256color", "Up", "\x1b[A", key::kUp},
    {"st-256color", "CtrlLeft", "\x1b[1;5D", key::kCtrlLeft}, {"st-256color", "CtrlRight", "\x1b[1;5C", key::kCtrlRight},
    {"st-256color", "PgUp", "\x1b[5~", key::kPgUp},        {"st-256color", "PgDn", "\x1b[6~", key::kPgDn},
    {"st-256color", "CtrlPgUp", "\x1b[5;5~", key::kCtrlPgUp}, {"st-256color", "Backspace", "\x7f", key::kBackspace},
    {"st-256color", "AltUp", "\x1b[1;3A", key::kEscape, key::kUp},
    {"st-256color", "KeypadDel", "\x1b[P", key::kDel},     {"st-256color", "KeypadIns", "\x1b[4h", key::kIns},
    {"st-256color", "KeypadEnd", "\x1b[4~", key::kEnd},    {"st-256color", "KeypadHome", "\x1b[H", key::kHome},

    {"alacritty", "Del", "\x1b[3~", key::kDel},            {"alacritty", "Ins", "\x1b[2~", key::kIns},
    {"alacritty", "CtrlEnd", "\x1b[1;5F", key::kCtrlEnd},  {"alacritty", "CtrlHome", "\x1b[1;5H", key::kCtrlHome},
    {"alacritty", "Home", "\x1b[H", key::kHome},           {"alacritty", "End", "\x1b[F", key::kEnd},
    {"alacritty", "KeypadEnter", "\n", key::kEnter},       {"alacritty", "Enter", "\r", key::kEnter},
    {"alacritty", "F1", "\x1bOP", key::kF1},               {"alacritty", "F10", "\x1b[21~", key::kF10},
    {"alacritty", "ShiftF1", "\x1b[1;2P", key::kShiftF1},  {"alacritty", "CtrlLeft", "\x1b[1;5D", key::kCtrlLeft},
    {"alacritty", "CtrlPgUp", "\x1b[5;5~", key::kCtrlPgUp}, {"alacritty", "Backspace", "\x7f", key::kBackspace},
    {"alacritty", "AltHome", "\x1b[1;3H", key::kEscape, key::kHome},
    {"alacritty", "AltF1", "\x1b[1;3P", key::kEscape, key::kF1},

    {"xterm-kitty", "Del", "\x1b[3~", key::kDel},          {"xterm-kitty", "Ins", "\x1b[2~", key::kIns},
    {"xterm-kitty", "CtrlEnd", "\x1b[1;5F", key::kCtrlEnd}, {"xterm-kitty", "CtrlHome", "\x1b[1;5H", key::kCtrlHome},
    {"xterm-kitty", "Home", "\x1b[H", key::kHome},         {"xterm-kitty", "End", "\x1b[F", key::kEnd},
    {"xterm-kitty", "KeypadEnter", "\r", key::kEnter},     {"xterm-kitty", "CtrlJ", "\n", key::kCtrlEnter},
    {"xterm-kitty", "F1", "\x1bOP", key::kF1},             {"xterm-kitty", "F10", "\x1b[21~", key::kF10},
    {"xterm-kitty", "ShiftF1", "\x1b[1;2P", key::kShiftF1}, {"xterm-kitty", "CtrlRight", "\x1b[1;5C", key::kCtrlRight},
    {"xterm-kitty", "PgDn", "\x1b[6~", key::kPgDn},        {"xterm-kitty", "Backspace", "\x7f", key::kBackspace},
    {"xterm-kitty", "AltUp", "\x1b[1;3A", key::kEscape, key::kUp},

    {"xterm-256color", "Del", "\x1b[3~", key::kDel},       {"xterm-256color", "Ins", "\x1b[2~", key::kIns},
    {"xterm-256color", "CtrlEnd", "\x1b[1;5F", key::kCtrlEnd}, {"xterm-256color", "CtrlHome", "\x1b[1;5H", key::kCtrlHome},
    {"xterm-256color", "Home", "\x1b[H", key::kHome},      {"xterm-256color", "End", "\x1b[F", key::kEnd},
    {"xterm-256color", "KeypadEnter", "\r", key::kEnter},  {"xterm-256color", "CtrlJ", "\n", key::kCtrlEnter},
    {"xterm-256color", "ShiftF1", "\x1b[1;2P", key::kShiftF1}, {"xterm-256color", "CtrlLeft", "\x1b[1;5D", key::kCtrlLeft},
    {"xterm-256color", "PgUp", "\x1b[5~", key::kPgUp},     {"xterm-256color", "PgDn", "\x1b[6~", key::kPgDn},
    {"xterm-256color", "KeypadDel", "\x1b[3~", key::kDel}, {"xterm-256color", "KeypadEnd", "\x1b[F", key::kEnd},
    {"xterm-256color", "AltHome", "\x1b[1;3H", key::kEscape, key::kHome},

    {"mlterm", "Up", "\x1b[A", key::kUp},                  {"mlterm", "CtrlLeft", "\x1b[1;5D", key::kCtrlLeft},
    {"mlterm", "PgUp", "\x1b[5~", key::kPgUp},             {"mlterm", "PgDn", "\x1b[6~", key::kPgDn},
    {"mlterm", "KeypadHome", "\x1b[H", key::kHome},        {"mlterm", "KeypadEnd", "\x1b[F", key::kEnd},
    {"mlterm", "KeypadIns", "\x1b[2~", key::kIns},         {"mlterm", "Backspace", "\x7f", key::kBackspace},
    {"mlterm", "AltHome", "\x1b[1;3H", key::kEscape, key::kHome},
    {"mlterm", "AltF1", "\x1b[1;3P", key::kEscape, key::kF1},
};
// clang-format on

TEST(TerminalKeys, EachTerminalsSequencesGiveTheirKeys) {
  // One table for each terminal name, loaded at its first row. A map is needed rather than a
  // reload when the name changes, because the rows are not strictly grouped: xterm comes back for
  // AltPgDn after the tmux rows.
  std::map<std::string, KeyTable> tables;
  for (const Sent& s : kSent) {
    // Puts an empty table in the map only when the name is new, and fresh tells which happened.
    // The description is thus loaded once, and later rows of that terminal find the filled table.
    auto [it, fresh] = tables.try_emplace(s.terminal);
    if (fresh) {
      // Needs the terminfo entry of every terminal in the list on the machine that runs the test.
      // A missing one ends the whole test here, so the rows after it are not tried; going on with
      // an unfilled table would blame the decoder for a missing description.
      ASSERT_TRUE(LoadTerminfoKeys(s.terminal, it->second)) << "no terminfo entry for " << s.terminal;
    }
    // The bytes are printed with their control characters escaped, so a failure shows \x1B as text
    // instead of sending a raw escape sequence to the terminal that displays the report.
    SCOPED_TRACE(std::string(s.terminal) + " " + s.key + " " + testing::PrintToString(std::string(s.bytes)));
    // A string rather than the bare pointer, since its length is needed twice below: for the count
    // of bytes used and for the cuts.
    const std::string bytes = s.bytes;
    // A sequence arrives whole, or its first bytes come before the rest.
    Decoded d = DecodeKey(bytes, true, false, &it->second);
    // The third argument was false, meaning that nothing more is on its way. The lone "\x1b" rows
    // depend on it: they must give Escape at once, while the same byte with true has to wait for a
    // possible rest.
    EXPECT_EQ(d.status, DecodeStatus::Key);
    EXPECT_EQ(d.key, s.code);
    // Checked for every row, so an ordinary arrow key that brought a second key with it would fail
    // as surely as an Alt row that lost its own.
    EXPECT_EQ(d.then, s.then);
    // The whole sequence must be taken, also when it gives two keys: "\x1b[6;3~" yields Escape and
    // PgDn and uses all 6 bytes. A smaller count would leave the tail to be read as typed
    // characters.
    EXPECT_EQ(d.used, bytes.size());
    // Every proper beginning must ask for more: "\x1b[21~" is tried as its first 1, 2, 3 and 4
    // bytes. The Linux console's F1, "\x1b[[A", is the delicate one, as a [ can itself end such a
    // sequence, yet the decoder has to wait for the A. Rows of one byte have no cuts and skip the
    // loop.
    for (size_t cut = 1; cut < bytes.size(); ++cut)
      EXPECT_EQ(DecodeKey(bytes.substr(0, cut), true, true, &it->second).status, DecodeStatus::NeedMore)
          << cut;
  }
}

// The table is filled by hand here, so these checks of which source wins do not depend on the
// descriptions installed on the machine, apart from the last line, which wants a name that is not
// there.
TEST(TerminalKeys, TheDescriptionComesFirstAndTheBuiltInFormsStay) {
  // Shared by all the checks below, which rely on the four Add calls being made in this order.
  KeyTable table;
  // Must come before the kTab entry for the same bytes: the first entry is the one that holds, and
  // swapping the two would turn the Shift+Tab check below into a failure.
  table.Add("\x1b\t", key::kShiftTab);
  table.Add("\x1b\t", key::kTab);  // the first one stays
  table.Add("\t", key::kEnter);    // not a sequence: left to the built-in forms
  // The only entry that starts with "\x1bO", used below for both the unfinished sequence and the
  // one with another key behind it.
  table.Add("\x1bOd", key::kCtrlLeft);
  // Four calls, two entries: the second "\x1b\t" is a duplicate and the bare "\t" is not taken.
  // Both are passed over quietly, so a description holding such entries still loads its others.
  EXPECT_EQ(table.Size(), 2u);
  // The entry takes Escape and Tab together as one key, and its first meaning has survived the
  // later Add.
  EXPECT_EQ(DecodeKey("\x1b\t", true, false, &table).key, key::kShiftTab);
  // The table argument may be left out. The same two bytes then give no key at all, which shows
  // that the Shift+Tab above came from the table and not from a built-in form.
  EXPECT_EQ(DecodeKey("\x1b\t", true, false).status, DecodeStatus::Drop);  // Alt+Tab without it
  // Would be kEnter if Add had accepted the one-byte entry.
  EXPECT_EQ(DecodeKey("\t", true, false, &table).key, key::kTab);
  // These bytes are in no entry of the table, so the built-in forms must still be asked after it;
  // a table that replaced them would lose every key its description leaves out.
  EXPECT_EQ(DecodeKey("\x1b[D", true, false, &table).key, key::kLeft);
  // A longer entry waits for its rest; a lone Escape is still Escape when nothing follows.
  EXPECT_EQ(DecodeKey("\x1bO", true, true, &table).status, DecodeStatus::NeedMore);
  // Escape begins both entries in the table, yet with the third argument false it must not wait
  // for either of them.
  Decoded esc = DecodeKey("\x1b", true, false, &table);
  EXPECT_EQ(esc.key, key::kEscape);
  // One byte, and no more: Escape is reported by itself and not as the start of an entry.
  EXPECT_EQ(esc.used, 1u);
  // Keys typed quickly after one another: the entry takes only its own bytes.
  Decoded first = DecodeKey("\x1bOdx", true, true, &table);
  // More input may follow here, but the entry is already complete after three bytes and no longer
  // one begins with it, so the key comes without waiting.
  EXPECT_EQ(first.key, key::kCtrlLeft);
  // Three of the four bytes: the x is no part of the key and stays in the input, to be decoded by
  // the next call.
  EXPECT_EQ(first.used, 3u);
  // An unknown terminal is reported by the result, which the caller has to look at. It stands
  // last, so no check above depends on what a failed load does to the table.
  EXPECT_FALSE(LoadTerminfoKeys("no-such-terminal-here", table));
}

}  // namespace
