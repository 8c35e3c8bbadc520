#include "vortanix/cli_options.h"

#include <charconv>

namespace vortanix {
namespace {

constexpr unsigned kMaxThreads = 1024;
constexpr unsigned kMaxWidth = 24;

enum class Option {
  kDecompress,
  kTest,
  kList,
  kStdout,
  kKeep,
  kRemove,
  kForce,
  kOutput,
  kQuiet,
  kVerbose,
  kDistanceBits,
  kLengthBits,
  kPrefix,
  kThreads,
  kHelp,
  kVersion
};

struct OptionName {
  char Short;  // '\0' when there is only the long form
  std::string_view Long;
  Option Meaning;
  bool TakesValue;
};

constexpr OptionName kOptions[] = {
    {'d', "decompress", Option::kDecompress, false},
    {'\0', "uncompress", Option::kDecompress, false},
    {'t', "test", Option::kTest, false},
    {'l', "list", Option::kList, false},
    {'c', "stdout", Option::kStdout, false},
    {'\0', "to-stdout", Option::kStdout, false},
    {'k', "keep", Option::kKeep, false},
    {'\0', "rm", Option::kRemove, false},
    {'f', "force", Option::kForce, false},
    {'o', "output", Option::kOutput, true},
    {'q', "quiet", Option::kQuiet, false},
    {'v', "verbose", Option::kVerbose, false},
    {'\0', "distance-bits", Option::kDistanceBits, true},
    {'\0', "length-bits", Option::kLengthBits, true},
    {'\0', "prefix", Option::kPrefix, true},
    {'T', "threads", Option::kThreads, true},
    {'h', "help", Option::kHelp, false},
    {'V', "version", Option::kVersion, false},
};

const OptionName* FindShort(char name) {
  for (const OptionName& option : kOptions) {
    if (option.Short == name) return &option;
  }
  return nullptr;
}

const OptionName* FindLong(std::string_view name) {
  for (const OptionName& option : kOptions) {
    if (option.Long == name) return &option;
  }
  return nullptr;
}

// How the option was written, for messages: "-T" or "--threads".
std::string Spelling(const OptionName& option, bool as_long) {
  return as_long ? "--" + std::string(option.Long) : std::string("-") + option.Short;
}

unsigned ParseNumber(std::string_view text, unsigned max, const std::string& option) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) {
    throw EUsageError(option + ": '" + std::string(text) + "' is not a number");
  }
  if (error == std::errc::result_out_of_range || value > max) {
    throw EUsageError(option + ": " + std::string(text) + " is out of range (0 to " +
                      std::to_string(max) + ")");
  }
  return value;
}

void Apply(CliOptions& options, const OptionName& option, bool as_long, std::string_view value) {
  const std::string spelling = Spelling(option, as_long);
  switch (option.Meaning) {
    case Option::kDecompress:
      options.Mode = ToolMode::kDecompress;
      break;
    case Option::kTest:
      options.Mode = ToolMode::kTest;
      break;
    case Option::kList:
      options.Mode = ToolMode::kList;
      break;
    case Option::kStdout:
      options.ToStdout = true;
      break;
    case Option::kKeep:
      options.RemoveInput = false;
      break;
    case Option::kRemove:
      options.RemoveInput = true;
      break;
    case Option::kForce:
      options.Force = true;
      break;
    case Option::kOutput:
      if (value.empty()) throw EUsageError(spelling + ": the output file name is empty");
      options.OutputPath = std::string(value);
      break;
    case Option::kQuiet:
      options.Level = Verbosity::kQuiet;
      break;
    case Option::kVerbose:
      options.Level = Verbosity::kVerbose;
      break;
    case Option::kDistanceBits:
      options.DistanceBits = static_cast<uint8_t>(ParseNumber(value, kMaxWidth, spelling));
      break;
    case Option::kLengthBits:
      options.LengthBits = static_cast<uint8_t>(ParseNumber(value, kMaxWidth, spelling));
      break;
    case Option::kPrefix:
      if (value.empty()) throw EUsageError(spelling + ": the prefix file name is empty");
      options.PrefixPath = std::string(value);
      break;
    case Option::kThreads:
      options.Threads = ParseNumber(value, kMaxThreads, spelling);
      break;
    case Option::kHelp:
      options.ShowHelp = true;
      break;
    case Option::kVersion:
      options.ShowVersion = true;
      break;
  }
}

// Combinations that have no sensible meaning are refused rather than
// silently resolved one way.
void CheckCombination(const CliOptions& options) {
  const bool reports_only = options.Mode == ToolMode::kTest || options.Mode == ToolMode::kList;
  if (options.OutputPath) {
    if (options.ToStdout) throw EUsageError("-o and -c cannot be used together");
    if (reports_only) throw EUsageError("-o has no use with -t or -l, which write no file");
    if (options.Files.size() != 1) throw EUsageError("-o needs exactly one input file");
  }
  if (options.RemoveInput) {
    if (options.ToStdout) throw EUsageError("--rm cannot be used with -c, which keeps the input");
    if (reports_only) throw EUsageError("--rm has no use with -t or -l");
  }
}

}  // namespace

CliOptions ParseArguments(std::span<const std::string> args) {
  CliOptions options;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options.Files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // The value of an option: attached, or else the next argument.
    const auto next_value = [&](const std::string& spelling) -> std::string_view {
      if (i + 1 >= args.size()) throw EUsageError("option '" + spelling + "' needs a value");
      return args[++i];
    };
    if (arg[1] == '-') {
      const std::string_view body = std::string_view(arg).substr(2);
      const size_t equals = body.find('=');
      const OptionName* option = FindLong(body.substr(0, equals));
      if (option == nullptr) {
        throw EUsageError("unknown option '--" + std::string(body.substr(0, equals)) + "'");
      }
      if (!option->TakesValue && equals != std::string_view::npos) {
        throw EUsageError("option '--" + std::string(option->Long) + "' takes no value");
      }
      std::string_view value;
      if (option->TakesValue) {
        value = equals != std::string_view::npos ? body.substr(equals + 1)
                                                 : next_value(Spelling(*option, true));
      }
      Apply(options, *option, true, value);
      continue;
    }
    for (size_t j = 1; j < arg.size(); ++j) {
      const OptionName* option = FindShort(arg[j]);
      if (option == nullptr) throw EUsageError(std::string("unknown option '-") + arg[j] + "'");
      if (!option->TakesValue) {
        Apply(options, *option, false, {});
        continue;
      }
      const std::string_view rest = std::string_view(arg).substr(j + 1);
      Apply(options, *option, false, rest.empty() ? next_value(Spelling(*option, false)) : rest);
      break;
    }
  }
  if (options.Files.empty()) options.Files.emplace_back(kStandardStream);
  if (!options.ShowHelp && !options.ShowVersion) CheckCombination(options);
  return options;
}

std::string HelpText() {
  return R"(Usage: vortanix [OPTION]... [FILE]...
Compress each FILE to FILE.vtx, the smallest Vortanix file for it, or decode
Vortanix files. With no FILE, or when FILE is -, read standard input and write
standard output.

Operation:
  -d, --decompress      decode each FILE: NAME.vtx to NAME, any other name to
                        NAME.out
  -t, --test            decode in memory and report; write nothing
  -l, --list            show header offset, decompressed size, widths and
                        compressed size of each FILE

Output:
  -c, --stdout          write to standard output (the input is kept)
  -o, --output=FILE     write to FILE (one input only)
  -k, --keep            keep the input (the default)
      --rm              remove the input after it was written successfully
  -f, --force           replace existing outputs; compress FILE.vtx again;
                        write compressed data to a terminal

Compression:
      --distance-bits=N width of a match's distance field, 0 to 24
      --length-bits=N   width of a match's length field, 0 to 24
                        (by default the pair that gives the smallest file)
      --prefix=FILE     put the 32 bytes of FILE in front of the header

Other:
  -T, --threads=N       process up to N files at once (0: one per core, the
                        default); results are reported in the order given
  -q, --quiet           no warnings
  -v, --verbose         one summary line per file
  -h, --help            show this help and exit
  -V, --version         show the version and exit

Exit status: 0 success, 1 an error, 2 a warning but no error (a file that
decodes with the overrun, a wrap onto its header or an exhausted block budget,
empty input, a FILE.vtx left as it was).
)";
}

}  // namespace vortanix
