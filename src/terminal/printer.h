// The printer port on Linux, chosen by the setting PENWICK_PRINTER.
//   unset: the parallel ports /dev/lp0 to /dev/lp3, output to /dev/lp0; with no parallel port,
//          the default print destination, when enabled and accepting, as port 1 (raw jobs).
//   a path (a device, a FIFO or a file): port 1, output appended to it.
#pragma once

#include <string>
#include <string_view>

#include "pc/machine.h"

namespace penwick {

// Status byte of port 1-4, with the bits of the PC printer service; 0 when nothing answers.
int LinuxPrinterStatus(int port);
// A printer that takes no byte for this long does not answer.
inline constexpr int kPrinterStallMs = 10000;
// Sends bytes unchanged to the first printer.
PrinterResult LinuxPrinterWrite(std::string_view bytes, int stallMs = kPrinterStallMs);

// The PC printer service's byte for a raw parallel status register: acknowledge and error are
// active low on the wire, set bits in the PC byte; the reserved low bits are dropped.
int PcPrinterStatus(int rawStatus);
// The destination named in the answer of "lpstat -d", or "" when there is none.
std::string DefaultDestination(std::string_view lpstatOutput);
// Whether "lpstat -p DEST" says enabled and "lpstat -a DEST" says accepting.
bool DestinationEnabled(std::string_view lpstatOutput, std::string_view destination);
bool DestinationAccepting(std::string_view lpstatOutput, std::string_view destination);

}  // namespace penwick
