// The printer port on Linux, chosen by the setting PENWICK_PRINTER.
#pragma once

#include <string_view>

// Status byte of port 1-4, with the bits of the PC printer service; 0 when nothing answers.
int LinuxPrinterStatus(int port);
// Sends bytes unchanged to the first printer; false when the device failed.
bool LinuxPrinterWrite(std::string_view bytes);
