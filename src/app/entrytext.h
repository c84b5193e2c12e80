// Export of the entry text to a plain text file, import of a text file as a new entry's text.
#pragma once

#include <cstdint>
#include <string>

#include "host/cp437.h"

namespace penwick {

// 0 when the path before the first NUL exists, -1 when it does not or is empty.
int16_t GetFileAttributesByName(const std::string& nameWithNul);

// Import reads no more than this of a file.
inline constexpr size_t kImportLimit = 1 << 20;

// The export form of an entry's text: one line, ended by CR LF, in the text files' charset.
std::string ExportForm(TextCharset charset, const std::string& text);

// The name every export scratch file starts with, in the directory of the file it replaces.
inline constexpr char kExportScratchPrefix[] = ".penwick-export-";

}  // namespace penwick
