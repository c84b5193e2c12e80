#include "kit/helpcall.h"

// Help files come with the help viewer; until then F1 does nothing.
void ShowHelp(int, const std::string&, int, const std::string&) {}
