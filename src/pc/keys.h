// Key codes as the decoder produces them and the controls read them: a character code 1-255,
// or minus the PC scan code of a key without a character. One table names them, for the code
// and for key scripts alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penwick {
namespace key {

// Control characters. Ctrl+H, Ctrl+I, Ctrl+J and Ctrl+M arrive as Backspace, Tab, Ctrl+Enter
// and Enter.
inline constexpr int16_t kCtrlA = 1, kCtrlB = 2, kCtrlC = 3, kCtrlD = 4, kCtrlE = 5, kCtrlF = 6, kCtrlG = 7,
                         kBackspace = 8, kTab = 9, kCtrlEnter = 10, kCtrlK = 11, kCtrlL = 12, kEnter = 13,
                         kCtrlN = 14, kCtrlO = 15, kCtrlP = 16, kCtrlQ = 17, kCtrlR = 18, kCtrlS = 19,
                         kCtrlT = 20, kCtrlU = 21, kCtrlV = 22, kCtrlW = 23, kCtrlX = 24, kCtrlY = 25,
                         kCtrlZ = 26, kEscape = 27, kCtrlBackslash = 28, kCtrlBracket = 29,
                         kCtrlBackspace = 127;

// Keys without a character: minus their scan code.
inline constexpr int16_t kCtrlAt = -3, kShiftTab = -15, kAltO = -24, kF1 = -59, kF10 = -68, kHome = -71,
                         kUp = -72, kPgUp = -73, kLeft = -75, kRight = -77, kEnd = -79, kDown = -80,
                         kPgDn = -81, kIns = -82, kDel = -83, kShiftF1 = -84, kCtrlF1 = -94, kAltF1 = -104,
                         kCtrlLeft = -115, kCtrlRight = -116, kCtrlEnd = -117, kCtrlPgDn = -118,
                         kCtrlHome = -119, kAlt1 = -120, kAlt0 = -129, kCtrlPgUp = -132, kF11 = -133,
                         kF12 = -134, kCtrlTab = -148;
// Read from terminal descriptions; of these only F2 does something (the calendar, on the bar).
inline constexpr int16_t kF2 = -60, kF3 = -61, kF4 = -62, kF5 = -63, kF6 = -64, kF7 = -65, kF8 = -66,
                         kF9 = -67, kCtrlUp = -141, kCtrlDown = -145, kCtrlIns = -146, kCtrlDel = -147;

// A mouse report: what it says comes from the mouse services. No keyboard sends this code.
inline constexpr int16_t kMouse = -250;
// Text pasted into the terminal (bracketed paste): the text comes with it, for a reader that
// types text; every other reader never sees this code.
inline constexpr int16_t kPaste = -251;

struct NamedKey {
  std::string_view name;
  int16_t code;
};

// clang-format off
inline constexpr NamedKey kNamedKeys[] = {
    {"Enter", kEnter},         {"Esc", kEscape},          {"Tab", kTab},             {"Backspace", kBackspace},
    {"CtrlEnter", kCtrlEnter}, {"CtrlBackspace", kCtrlBackspace},                    {"ShiftTab", kShiftTab},
    {"Up", kUp},               {"Down", kDown},           {"Left", kLeft},           {"Right", kRight},
    {"Home", kHome},           {"End", kEnd},             {"PgUp", kPgUp},           {"PgDn", kPgDn},
    {"Ins", kIns},             {"Del", kDel},             {"F1", kF1},               {"F2", kF2},               {"F10", kF10},
    {"F11", kF11},             {"F12", kF12},             {"ShiftF1", kShiftF1},     {"CtrlF1", kCtrlF1},
    {"AltF1", kAltF1},         {"CtrlLeft", kCtrlLeft},   {"CtrlRight", kCtrlRight}, {"CtrlHome", kCtrlHome},
    {"CtrlEnd", kCtrlEnd},     {"CtrlPgUp", kCtrlPgUp},   {"CtrlPgDn", kCtrlPgDn},   {"CtrlTab", kCtrlTab},
    {"CtrlA", kCtrlA},         {"CtrlB", kCtrlB},         {"CtrlC", kCtrlC},         {"CtrlD", kCtrlD},
    {"CtrlE", kCtrlE},         {"CtrlF", kCtrlF},         {"CtrlG", kCtrlG},         {"CtrlK", kCtrlK},
    {"CtrlL", kCtrlL},         {"CtrlN", kCtrlN},         {"CtrlO", kCtrlO},         {"CtrlP", kCtrlP},
    {"CtrlQ", kCtrlQ},         {"CtrlR", kCtrlR},         {"CtrlS", kCtrlS},         {"CtrlT", kCtrlT},
    {"CtrlU", kCtrlU},         {"CtrlV", kCtrlV},         {"CtrlW", kCtrlW},         {"CtrlX", kCtrlX},
    {"CtrlY", kCtrlY},         {"CtrlZ", kCtrlZ},
};
// clang-format on

// The code of a named key, or nothing when no key has that name.
constexpr std::optional<int16_t> Named(std::string_view name) {
  for (const NamedKey& k : kNamedKeys)
    if (k.name == name) return k.code;
  return std::nullopt;
}

}  // namespace key

enum class MouseButton : uint8_t { Left, Middle, Right, WheelUp, WheelDown };

// What a key::kPaste brings: code page 437 bytes, '\n' for each line end and '\t' for a tab
// (other control codes are left out). lost: part of the paste could not go in (a character
// with no code page 437 form or transliteration, or more than a paste may hold).
struct PastedText {
  std::string text;
  bool lost = false;
};

}  // namespace penwick
