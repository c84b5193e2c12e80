// Terminal input over time: bytes fed as a terminal sends them, with pauses between the reads,
// and what the program gets from them.
#include "terminal/keystream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keys.h"

using namespace penwick;

namespace {

struct Read {
  int64_t at;  // ms
  std::string bytes;
};

std::string Describe(KeyStream& stream, const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::Tone: return "<tone>";
    case InputEvent::Kind::Paste: {
      const PastedText p = stream.TakePaste();
      return "<paste:" + p.text + (p.lost ? ":lost>" : ">");
    }
    case InputEvent::Kind::Key: break;
  }
  if (e.key == key::kMouse)
    return "<mouse " + std::to_string(static_cast<int>(e.mouse.button)) + (e.mouse.press ? " " : " up ") +
           std::to_string(e.mouse.col) + "," + std::to_string(e.mouse.row) + ">";
  if (e.key >= 32 && e.key < 256) return std::string(1, static_cast<char>(e.key));
  for (const key::NamedKey& k : key::kNamedKeys)
    if (k.code == e.key) return "<" + std::string(k.name) + ">";
  return "<" + std::to_string(e.key) + ">";
}

// Runs the reads as the terminal backend does: events are taken whenever they are ready, and
// between reads the stream is asked again at the moment it said a wait ends.
std::string Stream(const std::vector<Read>& reads, bool utf8 = true) {
  KeyStream stream;
  stream.Configure(utf8, nullptr);
  std::string out;
  int64_t now = 0;
  auto drainUntil = [&](int64_t until) {
    for (;;) {
      InputEvent e;
      if (stream.Next(now, e)) {
        out += Describe(stream, e);
        continue;
      }
      const int64_t wake = stream.WakeAt();
      if (wake < 0 || wake > until) return;
      now = std::max(now, wake);
    }
  };
  for (const Read& r : reads) {
    drainUntil(r.at);
    now = r.at;
    stream.Feed(r.bytes, now);
  }
  drainUntil(INT64_MAX);
  EXPECT_EQ(stream.WakeAt(), -1) << "an idle stream still waits";
  return out;
}

const std::string kDigits(6000, '7');

TEST(KeyStream, SequencesSplitByPausesAreWaitedForOrDroppedWhole) {
  struct Case {
    const char* what;
    std::vector<Read> reads;
    std::string gives;
  };
  const Case kCases[] = {
      // A report split by a stall shorter than the wait arrives whole.
      {"SGR report, 150 ms apart", {{0, "\x1b[<0;10;"}, {150, "20M"}, {400, "ok"}}, "<mouse 0 10,20>ok"},
      {"older report, 150 ms apart", {{0, "\x1b[M"}, {150, " 5("}, {400, "ok"}}, "<mouse 0 21,8>ok"},
      {"a cursor key, 300 ms apart", {{0, "\x1b["}, {300, "A"}}, "<Up>"},
      // Longer than any sequence: dropped, and its tail with it, in one read or in many.
      {"6,000 digits in one read", {{0, "\x1b[<" + kDigits}, {1200, "ok"}}, "ok"},
      {"6,000 digits in reads of 256",
       [] {
         std::vector<Read> reads{{0, "\x1b[<"}};
         for (size_t at = 0; at < kDigits.size(); at += 256) reads.push_back({10, kDigits.substr(at, 256)});
         reads.push_back({1200, "ok"});
         return reads;
       }(),
       "ok"},
      {"70 bytes with their final", {{0, "\x1b[" + std::string(68, ';') + "H"}, {10, "x"}}, "x"},
      // Cut off by the wait: the tail that comes within 500 ms of the cut goes too, up to and
      // with its final byte; what comes after it, or later, is typed.
      {"tail within 500 ms of the cut", {{0, "\x1b[<0;10;"}, {700, "20Mab"}}, "ab"},
      {"tail after the window", {{0, "\x1b[<0;10;"}, {1100, "20M"}}, "20M"},
      {"older report's tail", {{0, "\x1b[M "}, {600, "5(x"}}, "x"},
      {"a key after the cut", {{0, "\x1b[1;"}, {600, "\x1b[B"}}, "<Down>"},
      // Unknown, or broken off by the next sequence.
      {"unknown", {{0, "\x1b[99~x"}}, "x"},
      {"broken off", {{0, "\x1b[<0;1\x1b[A"}}, "<Up>"},
      // Escape alone keeps its short wait; glued to a key it comes first.
      {"lone Escape", {{0, "\x1b"}, {100, "x"}}, "<Esc>x"},
      {"Escape glued to Home", {{0, "\x1b[1;3H"}}, "<Esc><Home>"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Stream(c.reads), c.gives) << c.what;
}

TEST(KeyStream, PastesAreTextNeverKeys) {
  struct Case {
    const char* what;
    std::vector<Read> reads;
    std::string gives;
  };
  const std::string longLine(200, 'a');
  const Case kCases[] = {
      {"three lines",
       {{0, "\x1b[200~one\r\ntwo\rthree\n\tend\x1b[201~x"}},
       "<paste:one\ntwo\nthree\n\tend>x"},
      {"split anywhere, its end too", {{0, "\x1b[200~ab"}, {100, "c\x1b[2"}, {200, "01~x"}}, "<paste:abc>x"},
      {"longer than a sequence may be",
       {{0, "\x1b[200~" + longLine + "\x1b[201~"}},
       "<paste:" + longLine + ">"},
      {"keys and control codes inside", {{0, "\x1b[200~a\x07\x1b[Ab\x1b[201~"}}, "<paste:a[Ab>"},
      // An end that never comes: the paste ends after 500 ms of silence, as text.
      {"cut off in the middle",
       {{0, "\x1b[200~hello"}, {300, " there"}, {1000, "x"}},
       "<paste:hello there>x"},
      {"cut off in its end", {{0, "\x1b[200~hi\x1b[20"}, {1000, "x"}}, "<paste:hi>x"},
      // Its start cut off is a sequence cut off like any other.
      {"start cut off", {{0, "\x1b[20"}, {700, "0~text"}}, "text"},
      {"characters outside the PC set",
       {{0,
         "\x1b[200~Montr\xc3\xa9"
         "al \xe2\x80\x94 \xf0\x9f\x98\x80!\x1b[201~"}},
       "<paste:Montr\x82"
       "al -- !:lost>"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Stream(c.reads), c.gives) << c.what;
}

TEST(KeyStream, TypedCharactersOutsideThePcSetAreTheirNearestOrTheTone) {
  EXPECT_EQ(Stream({{0, "caf\xc3\xa9 \xe2\x80\x94 \xe2\x80\x9cok\xe2\x80\x9d \xe2\x82\xac"}}),
            "caf\x82 -- \"ok\" EUR");
  EXPECT_EQ(Stream({{0,
                     "a\xf0\x9f\x98\x80"
                     "b"}}),
            "a<tone>b");
  // A character cut by a read waits for its rest.
  EXPECT_EQ(Stream({{0, "\xe2\x80"}, {10, "\x94"}}), "--");
  // Outside UTF-8 every byte is a key as it stands.
  EXPECT_EQ(Stream({{0, "\x82"}}, false), "\x82");
}

}  // namespace
