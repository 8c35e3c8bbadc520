// The command-line driver of vortanix-dec: the whole user interface.
//
// A run prints the banner and the rule, then either the usage line (no
// argument) or decompresses argument 1 to argument 2, or beside the input
// under a "_dec" name. Everything it says goes to standard output as CR LF
// lines; after the usage line, a rejection or a failure it waits for Enter.
// One handler reports every failure by its message text.
//
// Exit status: 0 for the usage screen and for every run that printed the
// success line; 1 for a rejected file, for every failure the handler reports,
// and when the handler's own console operations fail (reported on standard
// error).
#ifndef VORTANIX_VORTANIX_DEC_DRIVER_H_
#define VORTANIX_VORTANIX_DEC_DRIVER_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_console.h"   // WriteConsoleLine, WaitForEnter
#include "vortanix_dec/path_rules.h"  // DeriveOutputName

namespace vortanix {

inline constexpr std::string_view kBanner = "Vortanix Decompressor v1.0 by Olvetin";
inline constexpr std::string_view kRule = "-------------------------------------";

// How DecompressFile ended, for the exit status.
enum class FileOutcome { kDecompressed, kRejected };

// The program's entry operation; returns the process exit status.
int RunDriver(int argc, char** argv);

// Decompresses the file named by args[0] (args holds the arguments with empty
// ones dropped; it is never empty here). Failures leave as Exceptions after
// every stream of the run has been released.
FileOutcome DecompressFile(const std::vector<std::string>& args);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_DEC_DRIVER_H_
