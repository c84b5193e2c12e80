// The real terminal: ncursesw for output, our own decoder for input read straight from the
// terminal, poll() for every wait, and a terminal restored on every way out.
#pragma once

#include <memory>
#include <string>

#include "pc/machine.h"
#include "terminal/keydecode.h"

namespace penwick {

// Adds the key strings of the terminal description named term to table, and what the terminal
// sends beside them, leaving the one in use as it was; false when the database has no such
// terminal.
bool LoadTerminfoKeys(const char* term, KeyTable& table);

class TerminalBackend : public Backend {
 public:
  TerminalBackend();
  ~TerminalBackend() override;

  // Before Start: ask the terminal for mouse reports while the program runs.
  void SetMouseReports(bool on);
  // Before Start: ask for bracketed paste while the program runs (also under the too-small
  // message, where a paste waits with the keys typed).
  void SetBracketedPaste(bool on);
  // Takes over the terminal; false with a message when there is none.
  bool Start(std::string& error);
  // Gives the terminal back as it was; safe to call more than once, never throws, and never
  // waits long on a terminal that is gone.
  void Stop();

  void Present(const Screen& screen) override;
  bool WantsFrame() override;
  bool ShowsRow(int row) override;
  bool TooSmall() override;
  bool ReadKey(int timeoutMs, int16_t& key) override;
  bool MouseReports() override;
  MouseReport TakenMouseReport() override;
  PastedText TakenPaste() override;
  int64_t MonotonicMs() override;
  WallClock Now() override;
  void Bell() override;
  int PrinterStatus(int port) override;
  PrinterResult PrinterWrite(std::string_view bytes) override;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace penwick
