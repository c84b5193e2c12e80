// Runs the real program code headless: a memory backend installed fresh for every test, with
// virtual time and scripted keys.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <variant>

#include "kit/windows.h"
#include "platform/keys.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/programend.h"
#include "support/machine.h"

namespace penwick {

// One step of a key script: a text typed one key per byte, or a key code.
using Stroke = std::variant<const char*, int>;

// Runs fn; a ProgramEnd (fatal error, *Break*, script ended) is caught and returned.
template <typename Fn>
std::optional<ProgramEnd> CatchEnd(Fn&& fn) {
  try {
    fn();
  } catch (const ProgramEnd& end) {
    return end;
  }
  return std::nullopt;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallBackend(&backend);
    ResetWindows();
    SetTextMode(80, 50);
  }
  template <typename Fn>
  std::optional<ProgramEnd> Run(Fn&& fn) {
    return CatchEnd(std::forward<Fn>(fn));
  }
  // A key script of texts (one key per byte) and key codes, in the order given.
  void Script(std::initializer_list<Stroke> strokes) {
    for (const Stroke& s : strokes) {
      if (const char* const* text = std::get_if<const char*>(&s))
        backend.Text(*text);
      else
        backend.Key(std::get<int>(s));
    }
  }
  // A fresh backend and screen within one test, for a table of cases.
  void Reset() {
    backend = MemoryBackend();
    ScreenTest::SetUp();
  }
  std::string Row(int row, int page = 0) { return RowText(page, row); }
  std::string At(int row, int col, int length, int page = 0) { return TextAt(page, row, col, length); }
  int Attr(int row, int col, int page = 0) { return AttrAt(page, row, col); }

  MemoryBackend backend;
  TestMachine machine{backend};
};

}  // namespace penwick
