// The command line of the `vortanix` tool, in the conventions of gzip, xz and
// zstd: short options that may be grouped (`-dc`, `-T4`, `-o FILE`), long
// options with a separate or an attached value (`--threads 4`,
// `--threads=4`), `--` to end the options, and `-` or no FILE for standard
// input to standard output.
//
// Parsing only reads the arguments; it touches no file. Every mistake is an
// EUsageError whose message says what is wrong, without the hint to --help.
#ifndef VORTANIX_VORTANIX_CLI_OPTIONS_H_
#define VORTANIX_VORTANIX_CLI_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"

namespace vortanix {

inline constexpr std::string_view kToolName = "vortanix";
inline constexpr std::string_view kStandardStream = "-";

class EUsageError : public Exception {
 public:
  explicit EUsageError(std::string message) : Exception(ErrorKind::kUsage, std::move(message)) {}
};

enum class ToolMode { kCompress, kDecompress, kTest, kList };

enum class Verbosity { kQuiet, kNormal, kVerbose };

struct CliOptions {
  ToolMode Mode = ToolMode::kCompress;
  bool ToStdout = false;                  // -c
  bool RemoveInput = false;               // --rm (the input is kept by default; -k undoes --rm)
  bool Force = false;                     // -f
  std::optional<std::string> OutputPath;  // -o
  Verbosity Level = Verbosity::kNormal;
  std::optional<uint8_t> DistanceBits;  // 0 to 24
  std::optional<uint8_t> LengthBits;    // 0 to 24
  std::optional<std::string> PrefixPath;
  std::optional<std::string> LikePath;   // --like: header, prefix and widths of this file
  std::optional<uint64_t> MaxSize;       // --max-size: no output file larger than this
  std::optional<uint64_t> Offset;        // --offset: the header is at this byte of each FILE
  bool Scan = false;                     // --scan: every stream inside each FILE
  bool Recursive = false;                // -r: the regular files below each directory
  std::optional<std::string> OutputDir;  // --output-dir: outputs below it, under the input's path
  unsigned Threads = 0;                  // 0: one per core
  bool ShowHelp = false;
  bool ShowVersion = false;
  // The inputs in the order given; "-" is standard input. Holds one "-" when
  // the command line names no file.
  std::vector<std::string> Files;
};

// Parses the arguments after the program name. Throws EUsageError.
CliOptions ParseArguments(std::span<const std::string> args);

// Throws EUsageError when more than one of options.Files would be compressed
// to standard output, however they came there: parsing checks the FILEs
// given, and the run checks again once -r has put the files of each tree in
// their place.
void CheckOneStreamPerOutput(const CliOptions& options);

// The text of --help.
std::string HelpText();

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_CLI_OPTIONS_H_
