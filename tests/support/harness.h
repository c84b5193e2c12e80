// Runs the real program code headless: the in-memory backend with virtual time and a key
// script, installed fresh for every test. The one fixture of the controls' tests and, under
// AppTest, of whole runs of the program.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/programend.h"
#include "kit/windows.h"
#include "memory/memorybackend.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "support/machine.h"

namespace penwick {

// One step of a key script: a text typed one key per byte, or a key code (key::k...).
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

// The backend a test scripts: every key, text and click of a test reaches the memory backend
// through it. With a pace, each key and click comes that much virtual time after the one
// before, as a person types: a window's animation never takes that long, so no key arrives
// before the program asks for it. Every screen presented is kept, so that windows already
// closed again can be looked for.
class ScriptedBackend : public MemoryBackend {
 public:
  explicit ScriptedBackend(int paceMs = 0) : paceMs_(paceMs) {}
  int PaceMs() const { return paceMs_; }

  void Key(int key) {
    Pace();
    MemoryBackend::Key(key);
  }
  void Keys(std::initializer_list<int> keys) {
    for (int k : keys) Key(k);
  }
  void Text(std::string_view text) {
    for (unsigned char c : text) Key(c);
  }
  // Texts (one key per byte) and key codes, in the order given.
  void Script(std::span<const Stroke> strokes) {
    for (const Stroke& s : strokes) {
      if (const char* const* text = std::get_if<const char*>(&s))
        Text(*text);
      else
        Key(std::get<int>(s));
    }
  }
  void Script(std::initializer_list<Stroke> strokes) { Script(std::span(strokes.begin(), strokes.size())); }
  void Click(int row, int col, MouseButton button = MouseButton::Left) {
    Pace();
    MemoryBackend::Click(row, col, button);
  }
  void Paste(std::string_view text, bool lost = false) {
    Pace();
    MemoryBackend::Paste(text, lost);
  }

  void Present(const Screen& screen) override {
    MemoryBackend::Present(screen);
    std::vector<std::string> frame;
    for (int row = 1; row <= ScreenRows(); ++row) frame.push_back(RowText(screen.visualPage, row));
    if (frames.empty() || frames.back() != frame) frames.push_back(std::move(frame));
    if (terminalFrames.empty() || terminalFrames.back() != shown) terminalFrames.push_back(shown);
  }
  bool InputEnded() override {
    if (endSignal != 0 && KeysLeft() == 0) EndProgram(128 + endSignal, "");
    return MemoryBackend::InputEnded();
  }
  bool ReadKey(int timeoutMs, int16_t& key) override {
    const bool got = MemoryBackend::ReadKey(timeoutMs, key);
    if (got && onKeyRead) onKeyRead(key);
    return got;
  }

  std::vector<std::vector<std::string>> frames;          // the screen's rows, each time they changed
  std::vector<std::vector<std::string>> terminalFrames;  // what the terminal showed, row by row
  // Called with every key as the program reads it, before it acts on it.
  std::function<void(int16_t)> onKeyRead;
  // When the keys are used up, the program ends as this signal ends it (0: the script ends).
  int endSignal = 0;

 private:
  void Pace() {
    if (paceMs_ > 0) Pause(paceMs_);
  }
  int paceMs_;
};

// Public, so that a table's cases can script through the fixture they are given.
class ScreenTest : public ::testing::Test {
 public:
  // paceMs: the virtual time before each scripted key and click. The controls' tests script
  // without one (0), so that they can also put keys where the program does not wait for them.
  explicit ScreenTest(int paceMs = 0) : backend(paceMs) {}

  void SetUp() override {
    InstallBackend(&backend);
    ResetWindows();
    SetTextMode(80, 50);
  }
  template <typename Fn>
  std::optional<ProgramEnd> Run(Fn&& fn) {
    return CatchEnd(std::forward<Fn>(fn));
  }
  void Script(std::initializer_list<Stroke> strokes) { backend.Script(strokes); }
  // A new key script on a fresh backend, its pace kept: for the next case of a table.
  void NewScript() { backend = ScriptedBackend(backend.PaceMs()); }
  // A fresh backend and screen within one test, for a table of cases.
  void Reset() {
    NewScript();
    ScreenTest::SetUp();
  }
  std::string Row(int row, int page = 0) { return RowText(page, row); }
  std::string At(int row, int col, int length, int page = 0) const { return TextAt(page, row, col, length); }
  int Attr(int row, int col, int page = 0) { return AttrAt(page, row, col); }

  // Whether any screen presented held text.
  bool Seen(const std::string& text) const {
    for (const auto& frame : backend.frames)
      for (const std::string& row : frame)
        if (row.find(text) != std::string::npos) return true;
    return false;
  }
  // Whether any screen presented held text at row, column.
  bool SeenAt(int row, int col, const std::string& text) const {
    return FrameShowing(0, row, col, text) >= 0;
  }
  struct Shown {
    int row, col;
    std::string text;
  };
  // Whether the texts were shown in this order: each in the frame of the one before or a later one.
  bool SeenInOrder(std::initializer_list<Shown> texts) const {
    int from = 0;
    for (const Shown& shown : texts) {
      from = FrameShowing(from, shown.row, shown.col, shown.text);
      if (from < 0) return false;
    }
    return true;
  }
  // The first frame from `from` on holding text at row, column, or -1.
  int FrameShowing(int from, int row, int col, const std::string& text) const {
    for (size_t f = static_cast<size_t>(from); f < backend.frames.size(); ++f) {
      const std::vector<std::string>& frame = backend.frames[f];
      if (row <= static_cast<int>(frame.size()) && col - 1 < static_cast<int>(frame[row - 1].size()) &&
          frame[row - 1].compare(col - 1, text.size(), text) == 0)
        return static_cast<int>(f);
    }
    return -1;
  }

  ScriptedBackend backend;
  TestMachine machine{backend};
};

}  // namespace penwick
