/*
 * Feeds byte strings to DecodeKey and checks what it makes of the front of the buffer: a status, a
 * key code, the count of bytes used and, for some input, a second key or a code point. The second
 * argument says whether the bytes are UTF-8, the third whether more may still come, so a cut
 * sequence gives NeedMore with true and is settled with false. A KeyTable passed in can change
 * what a byte means, and a MouseEvent passed in receives the button and cell of a report.
 */
#include "terminal/keydecode.h"

#include <gtest/gtest.h>

#include <string>

using namespace penwick;

namespace {

struct KeyCase {
  // Read up to its first NUL. A literal is split where a hex digit follows the escape, as in
  // "\x1b" "f", since "\x1bf" would be read as one longer escape.
  const char* bytes;
  // Positive for characters and control codes, in the PC set (é is 0x82), negative for keys that
  // have no character, such as -72 for Up.
  int key;
};

// Terminal byte sequences (xterm, tmux, the Linux console) to PC key codes.
// clang-format off
const KeyCase kCases[] = {
    {"\r", 13},          {"\x1b", 27},        {"\x7f", 8},         {"\b", 8},           {"\t", 9},
    {"\n", 10},          {"a", 'a'},          {"\x03", 3},         {"\x1b[A", -72},     {"\x1bOA", -72},
    {"\x1b[B", -80},     {"\x1b[C", -77},     {"\x1b[D", -75},     {"\x1b[H", -71},     {"\x1b[F", -79},
    {"\x1bOH", -71},     {"\x1bOF", -79},     {"\x1b[1~", -71},    {"\x1b[4~", -79},    {"\x1b[7~", -71},
    {"\x1b[8~", -79},    {"\x1b[2~", -82},    {"\x1b[3~", -83},    {"\x1b[5~", -73},    {"\x1b[6~", -81},
    {"\x1bOP", -59},     {"\x1bOS", -62},     {"\x1b[11~", -59},   {"\x1b[[A", -59},    {"\x1b[15~", -63},
    {"\x1b[17~", -64},   {"\x1b[21~", -68},   {"\x1b[23~", -133},  {"\x1b[24~", -134},  {"\x1b[1;2P", -84},
    {"\x1b[21;2~", -93}, {"\x1b[1;5P", -94},  {"\x1b[21;5~", -103}, {"\x1b[1;7P", -104}, {"\x1b[21;7~", -113},
    {"\x1b[1;5D", -115}, {"\x1b[1;5C", -116}, {"\x1b[1;5H", -119}, {"\x1b[1;5F", -117}, {"\x1b[5;5~", -132},
    {"\x1b[6;5~", -118}, {"\x1b[Z", -15},     {"\x1b[13;5u", 10},  {"\x1b[127;5u", 127}, {"\x1b" "f", -33},
    {"\x1b" "F", -33},   {"\x1bq", -16},      {"\x1bm", -50},      {"\x1b" "1", -120},  {"\x1b" "0", -129},
    {"\xc3\xa9", 0x82},  {"\xe2\x95\x94", 201}, {"\xc2\xa0", 255},
};
// clang-format on

TEST(KeyDecode, SequencesGiveKeyCodes) {
  for (const auto& c : kCases) {
    std::string bytes = c.bytes;
    // No more bytes may come here, otherwise the lone "\x1b" of the table would give NeedMore
    // instead of 27.
    Decoded d = DecodeKey(bytes, true, false);
    EXPECT_EQ(d.status, DecodeStatus::Key) << testing::PrintToString(bytes);
    EXPECT_EQ(d.key, c.key) << testing::PrintToString(bytes);
    // The whole sequence must be used, or its tail would be decoded next as typing.
    EXPECT_EQ(d.used, bytes.size()) << testing::PrintToString(bytes);
  }
}

// Escape is also the first byte of the longer sequences, so only the third argument tells the key
// from a beginning.
TEST(KeyDecode, EscapeWaitsForMoreThenStandsAlone) {
  EXPECT_EQ(DecodeKey("\x1b", true, true).status, DecodeStatus::NeedMore);
  // Parameters without a final byte do not yet name a key.
  EXPECT_EQ(DecodeKey("\x1b[1;5", true, true).status, DecodeStatus::NeedMore);
  Decoded d = DecodeKey("\x1b", true, false);
  EXPECT_EQ(d.key, 27);
}

TEST(KeyDecode, OnlyTheFirstKeyOfABufferIsTaken) {
  Decoded d = DecodeKey("\x1b[Aabc", true, true);
  EXPECT_EQ(d.key, -72);
  EXPECT_EQ(d.used, 3u);
  // A second Escape settles the first at once, even with more to come. One byte is used, which
  // leaves ESC [ A whole for the next call.
  d = DecodeKey("\x1b\x1b[A", true, true);
  EXPECT_EQ(d.key, 27);
  EXPECT_EQ(d.used, 1u);
}

// The key stream types their nearest characters, or sounds the tone.
TEST(KeyDecode, CharactersWithoutACodePageFormAreForeign) {
  Decoded d = DecodeKey("\xe2\x82\xac", true, false);  // the euro sign
  EXPECT_EQ(d.status, DecodeStatus::Foreign);
  EXPECT_EQ(d.codePoint, U'\u20AC');
  EXPECT_EQ(d.used, 3u);
  // U+263A is drawn for code 1 in the PC set, and 1 is also Ctrl+A, so mapping by glyph would turn
  // a typed character into a command.
  d = DecodeKey("\xe2\x98\xba", true, false);  // the glyph of Ctrl+A types no Ctrl+A
  EXPECT_EQ(d.status, DecodeStatus::Foreign);
  EXPECT_EQ(d.codePoint, U'\u263A');
  // The lead byte 0xE2 announces three bytes and only two are here.
  EXPECT_EQ(DecodeKey("\xe2\x82", true, true).status, DecodeStatus::NeedMore);
  // 0xFF occurs nowhere in UTF-8, so waiting could not complete it.
  EXPECT_EQ(DecodeKey("\xff", true, false).status, DecodeStatus::Drop);
  EXPECT_EQ(DecodeKey("\x1b[99~", true, false).status, DecodeStatus::Drop);
}

// Escape typed just before a key, glued to it by tmux or screen into the key's Alt form: Escape
// first, then the key without Alt. Escape with a letter or digit stays Alt+key.
TEST(KeyDecode, EscapeGluedToACursorOrFunctionKeyComesFirst) {
  struct Glued {
    const char* bytes;
    // The key that follows Escape, given in the same result; 0 when there is none.
    int then;
  };
  // The modifier parameter is 1 plus 2 for Alt, hence the 3 in every entry.
  const Glued kGlued[] = {
      {"\x1b[1;3H", -71}, {"\x1b[1;3F", -79}, {"\x1b[1;3A", -72}, {"\x1b[1;3B", -80},  {"\x1b[1;3C", -77},
      {"\x1b[1;3D", -75}, {"\x1b[1;3P", -59}, {"\x1b[1;3S", -62}, {"\x1b[3;3~", -83},  {"\x1b[2;3~", -82},
      {"\x1b[5;3~", -73}, {"\x1b[6;3~", -81}, {"\x1b[1;3~", -71}, {"\x1b[21;3~", -68}, {"\x1b[24;3~", -134},
  };
  for (const Glued& g : kGlued) {
    std::string bytes = g.bytes;
    // The x must stay unused, and the final byte must settle the key although more may come.
    Decoded d = DecodeKey(bytes + "x", true, true);
    EXPECT_EQ(d.status, DecodeStatus::Key) << testing::PrintToString(bytes);
    EXPECT_EQ(d.key, 27) << testing::PrintToString(bytes);
    EXPECT_EQ(d.then, g.then) << testing::PrintToString(bytes);
    EXPECT_EQ(d.used, bytes.size()) << testing::PrintToString(bytes);
  }
  // Other modifiers keep their keys, with nothing after them.
  for (const char* other : {"\x1b[1;5H", "\x1b[1;2P", "\x1b[1;7A", "\x1b[3;5~",
                            "\x1b"
                            "f",
                            "\x1b"
                            "1"}) {
    // Modifier 7 is 1 + 2 + 4, Alt with Ctrl, and still counts as a key of its own: only Alt alone
    // is split.
    Decoded d = DecodeKey(other, true, false);
    EXPECT_NE(d.key, 27) << testing::PrintToString(std::string(other));
    EXPECT_EQ(d.then, 0) << testing::PrintToString(std::string(other));
  }
}

// st's Delete, Insert and Ctrl+End outside keypad-transmit mode; F1 with modifiers keeps its
// ESC [ 1 ; m P form.
TEST(KeyDecode, StsEditingKeysAreNotFunctionKeys) {
  // Without parameters P means Delete; ESC O P is F1 and ESC [ 1 ; 2 P is Shift+F1.
  EXPECT_EQ(DecodeKey("\x1b[P", true, false).key, -83);
  EXPECT_EQ(DecodeKey("\x1b[4h", true, false).key, -82);
  EXPECT_EQ(DecodeKey("\x1b[J", true, false).key, -117);
  EXPECT_EQ(DecodeKey("\x1b[1;2P", true, false).key, -84);
  // The final byte decides: h would make this Insert, ~ would make it End.
  EXPECT_EQ(DecodeKey("\x1b[4", true, true).status, DecodeStatus::NeedMore);
  Decoded d = DecodeKey("\x1b[Pab", true, true);
  EXPECT_EQ(d.key, -83);
  EXPECT_EQ(d.used, 3u);
}

TEST(KeyDecode, LineFeedIsEnterOnlyWhereTheTerminalSaysSo) {
  KeyTable table;
  EXPECT_EQ(DecodeKey("\n", true, false, &table).key, 10);
  // Changes this table for the calls after it, so the check for 10 has to come first.
  table.TakeLineFeedAsEnter();
  EXPECT_EQ(DecodeKey("\n", true, false, &table).key, 13);
  EXPECT_EQ(DecodeKey("\r", true, false, &table).key, 13);
}

TEST(KeyDecode, WithoutUtf8HighBytesPassAsTheyAre) {
  Decoded d = DecodeKey("\x82", false, false);
  // The byte must come out as 130, not sign-extended to -126, because negative codes stand for
  // keys without a character.
  EXPECT_EQ(d.key, 0x82);
}

}  // namespace

namespace {

struct MouseCase {
  const char* what;
  std::string bytes;
  MouseButton button;
  bool press;
  // Counted from 1.
  int col, row;
};

// In a button code 4, 8 and 16 are modifiers and 64 marks the wheel: 28 is left with all three, 81
// is 64 + 16 + 1, wheel down with Ctrl. The older form adds 32 to each value, so 0x2c is column 12
// and 0xff is 223, its last column. Its release code, 3, names no button and is given as Left.
TEST(KeyDecode, MouseReportsGiveTheButtonAndTheCell) {
  // clang-format off
  const MouseCase cases[] = {
      {"left press", "\x1b[<0;12;5M", MouseButton::Left, true, 12, 5},
      {"left release", "\x1b[<0;12;5m", MouseButton::Left, false, 12, 5},
      {"middle", "\x1b[<1;1;1M", MouseButton::Middle, true, 1, 1},
      {"right", "\x1b[<2;80;50M", MouseButton::Right, true, 80, 50},
      {"wheel up", "\x1b[<64;40;20M", MouseButton::WheelUp, true, 40, 20},
      {"wheel down", "\x1b[<65;40;20M", MouseButton::WheelDown, true, 40, 20},
      {"Shift, Alt and Ctrl are only modifiers", "\x1b[<28;3;4M", MouseButton::Left, true, 3, 4},
      {"Ctrl with the wheel", "\x1b[<81;3;4M", MouseButton::WheelDown, true, 3, 4},
      {"columns and rows past 223", "\x1b[<0;300;250M", MouseButton::Left, true, 300, 250},
      {"the older form", "\x1b[M" "\x20\x2c\x25", MouseButton::Left, true, 12, 5},
      {"the older form, right", "\x1b[M" "\x22\x21\x21", MouseButton::Right, true, 1, 1},
      {"the older form, wheel", "\x1b[M" "\x61\x30\x30", MouseButton::WheelDown, true, 16, 16},
      {"the older form, a release", "\x1b[M" "\x23\x2c\x25", MouseButton::Left, false, 12, 5},
      {"the older form, past column 95", "\x1b[M" "\x20\xff\x21", MouseButton::Left, true, 223, 1},
  };
  // clang-format on
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(c.what);
    MouseEvent event;
    // No report holds -1, so a cell left unwritten cannot pass for a match.
    event.col = event.row = -1;
    const Decoded d = DecodeKey(c.bytes + "x", true, true, nullptr, &event);
    EXPECT_EQ(d.status, DecodeStatus::Key);
    EXPECT_EQ(d.key, key::kMouse);
    EXPECT_EQ(d.used, c.bytes.size());  // the x after it is the next key
    EXPECT_EQ(event.button, c.button);
    EXPECT_EQ(event.press, c.press);
    EXPECT_EQ(event.col, c.col);
    EXPECT_EQ(event.row, c.row);
  }
}

// A report is taken whole or dropped whole: none of its bytes reaches the program as typing.
TEST(KeyDecode, MouseReportsCutShortOrForeignAreSwallowed) {
  struct Case {
    std::string bytes;
    DecodeStatus whileMoreMayCome;  // then, with no more to come, it is dropped whole
  };
  // The older form is complete only with three bytes after the M, the other only with its final M
  // or m.
  const Case cut[] = {
      {"\x1b[<", DecodeStatus::NeedMore},         {"\x1b[<0;12", DecodeStatus::NeedMore},
      {"\x1b[<0;12;5", DecodeStatus::NeedMore},   {"\x1b[M", DecodeStatus::NeedMore},
      {"\x1b[M\x20\x2c", DecodeStatus::NeedMore},
  };
  for (const Case& c : cut) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(DecodeKey(c.bytes, true, true).status, c.whileMoreMayCome);
    const Decoded d = DecodeKey(c.bytes, true, false);
    EXPECT_EQ(d.status, DecodeStatus::Drop);
    EXPECT_EQ(d.used, c.bytes.size());
  }
  // Motion, buttons beyond the wheel's, and cells before the first.
  for (std::string bytes : {"\x1b[<32;5;5M", "\x1b[<35;5;5M", "\x1b[<66;5;5M", "\x1b[<128;5;5M",
                            "\x1b[<0;0;5M", "\x1b[M\x40\x30\x30", "\x1b[M\x20\x20\x30"}) {
    // 32 is the motion bit, so 35 is motion with no button held; 66 is 64 + 2, past wheel down. In
    // the older form 0x40 is 32 again, and a column byte of 0x20 is column 0.
    SCOPED_TRACE(testing::PrintToString(bytes));
    const Decoded d = DecodeKey(bytes + "x", true, true);
    EXPECT_EQ(d.status, DecodeStatus::Drop);
    EXPECT_EQ(d.used, bytes.size());
  }
  // Bytes that are no report end it where they stand.
  const Decoded d = DecodeKey("\x1b[<0;1\x1b[A", true, true);
  EXPECT_EQ(d.status, DecodeStatus::Drop);
  // The six bytes up to the second Escape go, and ESC [ A stays to be decoded as Up.
  EXPECT_EQ(d.used, 6u);
}

}  // namespace
