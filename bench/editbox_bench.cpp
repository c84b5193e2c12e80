// Typing in insert mode at the start of the entry window's full box (38 lines of 69 columns), so
// that line 1 keeps overflowing and the whole box re-wraps; and the re-wrap of one insertion.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "controls/editbox.h"
#include "controls/insertch.h"
#include "memory/memorybackend.h"
#include "pc/machine.h"
#include "services/keyboard.h"
#include "support/machine.h"

using namespace penwick;

namespace {

constexpr int kTypedKeys = 500;

// Words of 1 to 9 letters until the text is longer than the box holds.
std::string FullText() {
  std::string text;
  for (int i = 0; text.size() < 38 * 69 + 200; ++i) {
    if (!text.empty()) text += ' ';
    text.append(static_cast<size_t>(1 + (i * 7) % 9), static_cast<char>('a' + i % 26));
  }
  return text;
}

void BM_EditBoxTypingIntoFullBox(benchmark::State& state) {
  const std::string full = FullText();
  std::string typed;
  for (int i = 0; i < kTypedKeys; ++i) typed += (i % 6 == 5) ? ' ' : static_cast<char>('k' + i % 6);
  for (auto _ : state) {
    state.PauseTiming();
    MemoryBackend backend;
    TestMachine machine(backend);
    SetTextMode(80, 50);
    SetColour(0, 3);
    backend.Text(typed);
    backend.Key(key::kEscape);
    std::string text = full;
    state.ResumeTiming();
    EditBox(text, 8, 5, 47, 77);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * kTypedKeys);
}
BENCHMARK(BM_EditBoxTypingIntoFullBox)->Unit(benchmark::kMillisecond);

void BM_InsertCharIntoFullBox(benchmark::State& state) {
  std::vector<std::string> lines(38);
  std::string rest = FullText();
  for (std::string& line : lines) {
    line = rest.substr(0, 69);
    line.resize(69, ' ');
    rest = rest.size() > 70 ? rest.substr(70) : "";
  }
  lines[0].replace(60, 9, "wxyzwxyzw");  // line 1 full, so every insertion re-wraps
  const std::vector<std::string> start = lines;
  for (auto _ : state) {
    lines = start;
    int line = 1, column = 1;
    InsertChar(lines, 'q', line, column, 69, 38);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_InsertCharIntoFullBox)->Unit(benchmark::kMicrosecond);

}  // namespace
