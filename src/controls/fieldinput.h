// Field input: edits a fixed-width text in place on one row, with a list of allowed characters.
#pragma once

#include <string>

namespace penwick {

// Returns the index in the exit-key table of the key that ended the field.
int FieldInput(const std::string& allowed, std::string& text, int row, int column, int colour, int page,
               int exitKeys);

}  // namespace penwick
