#include "platform/printer.h"

// Printing on Linux arrives with the print commands; until then no printer answers.
int LinuxPrinterStatus(int) { return 0; }
bool LinuxPrinterWrite(std::string_view) { return false; }
