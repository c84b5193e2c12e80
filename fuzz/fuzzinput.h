// Shared by the fuzz targets: a fresh headless machine for every input, input bytes turned into
// key scripts, and the check that turns a broken invariant into a crash the fuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "diary/diary.h"
#include "diary/diaryerror.h"
#include "host/programend.h"
#include "kit/windows.h"
#include "memory/memorybackend.h"
#include "pc/machine.h"
#include "services/keyboard.h"
#include "support/machine.h"

namespace penwick {

#define FUZZ_CHECK(cond)                                                                 \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// Whether a call into the diary layer succeeded; a failure is told with its report.
inline bool Succeeded(const DiaryError& failure) {
  if (failure) std::fprintf(stderr, "diary failure: %s\n", failure.Report().c_str());
  return !failure;
}

inline bool OpenedDiary(Diary& diary, const std::string& path) {
  bool opened = false;
  return Succeeded(diary.Open(path, opened)) && opened;
}

inline int32_t RecordsOf(const Diary& diary) {
  int32_t count = -1;
  FUZZ_CHECK(Succeeded(diary.RecordCount(count)));
  return count;
}

// The machine, window stack and clock of one fuzz run on backend, current while it lives.
struct FreshMachine : TestMachine {
  explicit FreshMachine(MemoryBackend& backend) : TestMachine(backend) { SetTextMode(80, 50); }
};

// Keys without a character, and a few codes no keyboard sends.
// clang-format off
inline constexpr int16_t kFuzzSpecialKeys[32] = {
    key::kUp,       key::kDown,      key::kLeft,     key::kRight,     key::kHome,     key::kEnd,
    key::kPgUp,     key::kPgDn,      key::kIns,      key::kDel,       key::kCtrlLeft, key::kCtrlRight,
    key::kCtrlHome, key::kCtrlEnd,   key::kCtrlPgUp, key::kCtrlPgDn,  key::kShiftTab, key::kF1,
    key::kF10,      key::kF11,       key::kF12,      key::kShiftF1,   key::kCtrlF1,   key::kAltF1,
    -16,            -32,             -120,           -3,              -148,           -163,
    -200,           256,
};
// clang-format on

// Every byte is the key of that character code, except that a 0 and the byte after it pick a
// key from the table.
inline void ScriptKeys(MemoryBackend& backend, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != 0)
      backend.Key(data[i]);
    else if (++i < size)
      backend.Key(kFuzzSpecialKeys[data[i] % 32]);
  }
}

// Reads input bytes front to back; past the end every byte reads as 0.
struct InputReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  const uint8_t* Rest() const { return data + at; }
  size_t RestSize() const { return size - at; }
  void Skip(size_t n) { at += n < RestSize() ? n : RestSize(); }
};

struct ScreenCopy {
  Cell cells[kPages][kScreenRows][kScreenCols];
};

// Both pages filled with cells that differ from their neighbours, so that a stray write shows.
// Straight into screen memory: the checks, not the screen calls, are what each run is about.
inline void FillPattern() {
  static const ScreenCopy pattern = [] {
    ScreenCopy p;
    for (int page = 0; page < kPages; ++page)
      for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenCols; ++c)
          p.cells[page][r][c] = Cell{static_cast<uint8_t>(33 + (r * 7 + c * 3 + page) % 90),
                                     static_cast<uint8_t>((r + 5 * c + 11 * page) & 0x7f)};
    return p;
  }();
  std::memcpy(TheScreen().cells, pattern.cells, sizeof pattern.cells);
  ++TheScreen().generation;
}

inline void CopyScreen(ScreenCopy& copy) { std::memcpy(copy.cells, TheScreen().cells, sizeof copy.cells); }

// Every cell for which inside(page, row, col) is false (rows and columns from 1) is as it was.
template <typename Inside>
bool UnchangedOutside(const ScreenCopy& copy, Inside&& inside) {
  const auto& now = TheScreen().cells;
  for (int page = 0; page < kPages; ++page)
    for (int r = 0; r < kScreenRows; ++r) {
      if (std::memcmp(now[page][r], copy.cells[page][r], sizeof now[page][r]) == 0) continue;
      for (int c = 0; c < kScreenCols; ++c)
        if (!(now[page][r][c] == copy.cells[page][r][c]) && !inside(page, r + 1, c + 1)) return false;
    }
  return true;
}

// Runs fn. The program's own ends (*Break*, a used-up key script) are ordinary ends of a run.
template <typename Fn>
bool RunUntilEnd(Fn&& fn, ProgramEnd* ended = nullptr) {
  try {
    fn();
    return true;
  } catch (const ProgramEnd& end) {
    if (ended) *ended = end;
    return false;
  }
}

}  // namespace penwick
