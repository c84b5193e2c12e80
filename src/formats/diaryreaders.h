// Whole-diary imports, read entry by entry: the plain-text journal format ("jrnl") and the
// JSON that the export writes. Each entry is shaped into record fields (entryshape.h) and
// handed on as soon as it is complete, so that an input of any size takes the memory of one
// entry.
#pragma once

#include <cstdint>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

#include "formats/entryshape.h"

namespace penwick {

// The line feeds in text.
int CountLines(std::string_view text);

// A stream buffer over a read routine, counting lines and bytes as the readers consume them.
class InputSource : public std::streambuf {
 public:
  // Fills data with up to size bytes: the number read, 0 at the end, or -1 with errno set.
  using ReadFn = std::function<long(char* data, size_t size)>;
  explicit InputSource(ReadFn read, size_t chunk = size_t{64} * 1024);

  // The next line without its line end (LF, CR LF or CR alone), keeping its first
  // `keep` bytes and the rest of the character there. False at the end of the input. Bytes
  // beyond that are checked as UTF-8 and counted in `dropped`; `droppedValid` says whether
  // they were valid.
  bool ReadLine(std::string& line, size_t keep, size_t& dropped, bool& droppedValid);

  // The line of the next byte, from 1.
  int Line() const;
  // Reading more than `limit` bytes past the last Mark ends the input there, as if it were
  // cut off, and OverLimit() tells so.
  void Mark();
  void SetLimit(uint64_t limit) { limit_ = limit; }
  bool OverLimit() const { return overLimit_; }
  // The errno of a failed read, or 0.
  int Error() const { return error_; }
  // Bytes consumed since the start.
  uint64_t Offset() const;
  // The most one read brings.
  size_t ChunkSize() const { return buffer_.size(); }

  // For a reader that looks ahead and may hand the input back to another reader: the bytes of
  // the buffer not yet consumed, consuming some of them, and reading the next buffer once they
  // are all consumed. Reading ahead checks no limit, and its end or failure is held back: the
  // reader after PutBack meets it where the input ran out. False at the end or on a failure.
  std::string_view Unread() const { return {gptr(), static_cast<size_t>(egptr() - gptr())}; }
  void Consume(size_t n) { gbump(static_cast<int>(n)); }
  bool ReadAhead();
  // Hands `taken`, the last bytes consumed, back to be read again, after `lead` (bytes that
  // count for no line and no place in the input); the last Mark is where `taken` starts.
  void PutBack(std::string_view lead, std::string_view taken);
  // Keeps the bytes consumed from here to EndCapture, unless they grow past `most`.
  void StartCapture(size_t most);
  // False when they grew too long.
  bool EndCapture(std::string& bytes);

 protected:
  int_type underflow() override;

 private:
  // Counts the buffer just used up and makes the get area empty.
  void UseUp();
  long Read();

  ReadFn read_;
  std::string buffer_;
  int linesBefore_ = 0;  // line feeds in the buffers already used up
  // Line feeds of this buffer up to countedTo_, so that Line() counts each byte once.
  mutable const char* countedTo_ = nullptr;
  mutable int countedLines_ = 0;
  uint64_t offsetBefore_ = 0, mark_ = 0, limit_ = UINT64_MAX;
  bool overLimit_ = false;
  int error_ = 0;
  std::string replay_;  // what PutBack handed back, while it is read again
  bool capturing_ = false, captureLost_ = false;
  size_t captureMost_ = 0;
  const char* captureFrom_ = nullptr;
  std::string capture_;
  // How the last read ahead ended (the end, or a failure's errno), until a reader meets it.
  bool heldEnd_ = false;
  int heldError_ = 0;
};

// Where and why an input could not be read.
struct BadInput {
  int line = 0;
  std::string message;
};

// Takes each entry, with the input line it starts on; false stops the reading.
using EntrySink = std::function<bool(ImportedEntry& entry, int line)>;

enum class ReadEnd { Done, BadInput, Stopped };

// Lines of a jrnl entry beyond this many bytes are checked but not kept: the text field holds
// far less.
inline constexpr size_t kJrnlLineKeep = size_t{64} * 1024;
// A JSON value (with the blanks before it) longer than this is refused: the parser holds a
// whole value in memory.
inline constexpr uint64_t kJsonValueLimit = 16u << 20;

// Threads that read the entries of a JSON import ahead of the reader (none: all on the
// caller's thread), each given about batchBytes of input at a time. What is read is the same;
// the entries are taken on the caller's thread, in input order.
struct JsonThreads {
  unsigned threads = 0;
  size_t batchBytes = size_t{32} * 1024;
};
// As many as the machine has to spare, up to six.
JsonThreads SpareJsonThreads();

ReadEnd ReadJrnl(InputSource& in, int thisYear, const EntrySink& take, BadInput& bad);

// The heading and text of an entry written as one text: its heading from the first line as a
// jrnl title is (up to a sentence mark, the whole title kept in the text when it does not fit
// a heading), the rest its text, lines joined with blanks. The date is left alone. False when it
// is not valid UTF-8.
bool ShapeTitledText(std::string_view utf8, ImportedEntry& entry);
ReadEnd ReadJson(InputSource& in, int thisYear, const EntrySink& take, BadInput& bad,
                 uint64_t valueLimit = kJsonValueLimit, const JsonThreads& threads = {});

}  // namespace penwick
