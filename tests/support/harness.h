// Runs the real program code headless: a memory backend installed fresh for every test, with
// virtual time and scripted keys.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/windows.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/programend.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallBackend(&backend);
    ResetWindows();
    SetTextMode(80, 50);
  }
  // Runs fn; a ProgramEnd (fatal error, *Break*, script ended) is caught and returned.
  template <typename Fn>
  std::optional<ProgramEnd> Run(Fn&& fn) {
    try {
      fn();
    } catch (const ProgramEnd& end) {
      return end;
    }
    return std::nullopt;
  }
  std::string Row(int row, int page = 0) { return RowText(page, row); }
  std::string At(int row, int col, int length, int page = 0) { return TextAt(page, row, col, length); }
  int Attr(int row, int col, int page = 0) { return AttrAt(page, row, col); }

  MemoryBackend backend;
};
