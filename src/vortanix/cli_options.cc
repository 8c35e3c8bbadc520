#include "vortanix/cli_options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <iterator>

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
  kLike,
  kMaxSize,
  kOffset,
  kScan,
  kRecursive,
  kOutputDir,
  kThreads,
  kHelp,
  kVersion
};

struct OptionName {
  std::string_view Long;
  Option Meaning;
  char Short;  // '\0' when there is only the long form
  bool TakesValue;
};

constexpr OptionName kOptions[] = {
    {"decompress", Option::kDecompress, 'd', false},
    {"uncompress", Option::kDecompress, '\0', false},
    {"test", Option::kTest, 't', false},
    {"list", Option::kList, 'l', false},
    {"stdout", Option::kStdout, 'c', false},
    {"to-stdout", Option::kStdout, '\0', false},
    {"keep", Option::kKeep, 'k', false},
    {"rm", Option::kRemove, '\0', false},
    {"force", Option::kForce, 'f', false},
    {"output", Option::kOutput, 'o', true},
    {"quiet", Option::kQuiet, 'q', false},
    {"verbose", Option::kVerbose, 'v', false},
    {"distance-bits", Option::kDistanceBits, '\0', true},
    {"length-bits", Option::kLengthBits, '\0', true},
    {"prefix", Option::kPrefix, '\0', true},
    {"like", Option::kLike, '\0', true},
    {"max-size", Option::kMaxSize, '\0', true},
    {"offset", Option::kOffset, '\0', true},
    {"scan", Option::kScan, '\0', false},
    {"recursive", Option::kRecursive, 'r', false},
    {"output-dir", Option::kOutputDir, '\0', true},
    {"threads", Option::kThreads, 'T', true},
    {"help", Option::kHelp, 'h', false},
    {"version", Option::kVersion, 'V', false},
};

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

// A byte count or offset: any 64-bit number.
uint64_t ParseSize(std::string_view text, const std::string& option) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) {
    throw EUsageError(option + ": '" + std::string(text) + "' is not a number");
  }
  if (error == std::errc::result_out_of_range) {
    throw EUsageError(option + ": " + std::string(text) + " is out of range");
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
    case Option::kLike:
      if (value.empty()) throw EUsageError(spelling + ": the file name is empty");
      options.LikePath = std::string(value);
      break;
    case Option::kMaxSize:
      options.MaxSize = ParseSize(value, spelling);
      break;
    case Option::kOffset:
      options.Offset = ParseSize(value, spelling);
      break;
    case Option::kScan:
      options.Scan = true;
      break;
    case Option::kRecursive:
      options.Recursive = true;
      break;
    case Option::kOutputDir:
      if (value.empty()) throw EUsageError(spelling + ": the directory name is empty");
      options.OutputDir = std::string(value);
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
  const bool compressing = options.Mode == ToolMode::kCompress;
  if (compressing) {
    if (options.Offset) throw EUsageError("--offset needs -d, -t or -l");
    if (options.Scan) throw EUsageError("--scan needs -d, -t or -l");
  } else {
    if (options.LikePath) throw EUsageError("--like is for compressing");
    if (options.MaxSize) throw EUsageError("--max-size is for compressing");
  }
  if (options.LikePath && options.PrefixPath) {
    throw EUsageError("--like and --prefix cannot be used together: --like copies the prefix");
  }
  if (options.Offset && options.Scan) {
    throw EUsageError("--offset and --scan cannot be used together");
  }
  if (options.Scan || options.Offset) {
    // A container is not used up by reading streams out of it.
    if (options.RemoveInput) throw EUsageError("--rm cannot be used with --offset or --scan");
  }
  if (options.Scan && (options.ToStdout || options.OutputPath)) {
    throw EUsageError("--scan writes each stream to a file of its own; -c and -o cannot be used");
  }
  if (options.OutputDir) {
    if (options.ToStdout || options.OutputPath) {
      throw EUsageError("--output-dir cannot be used with -c or -o");
    }
    if (reports_only) throw EUsageError("--output-dir has no use with -t or -l");
  }
  if (options.Recursive && options.OutputPath) {
    throw EUsageError("-o cannot be used with -r, which may find several files");
  }
}

// The value getopt_long returns for an option: its letter, or past every
// letter for one that has only a long form.
constexpr int kLongOnlyBase = 256;

int ValueOf(size_t index) {
  const OptionName& option = kOptions[index];
  return option.Short != '\0' ? option.Short : kLongOnlyBase + static_cast<int>(index);
}

const OptionName* ByValue(int value) {
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    if (ValueOf(i) == value) return &kOptions[i];
  }
  return nullptr;
}

// The name in "--name=value" or "--name".
std::string_view LongName(std::string_view arg) {
  const std::string_view body = arg.substr(2);
  return body.substr(0, body.find('='));
}

// What getopt_long refused, in the tool's words: `result` is what it
// returned, `refused` its optopt and `arg` the argument it had just read.
[[noreturn]] void RefuseOption(int result, int refused, std::string_view arg) {
  const OptionName* known = ByValue(refused);
  const bool as_long = arg.starts_with("--");
  if (result == ':') {
    throw EUsageError("option '" + Spelling(*known, as_long) + "' needs a value");
  }
  if (refused == 0) {
    const std::string_view name = LongName(arg);
    const auto starts = [&](const OptionName& option) { return option.Long.starts_with(name); };
    if (std::count_if(std::begin(kOptions), std::end(kOptions), starts) > 1) {
      throw EUsageError("option '--" + std::string(name) + "' is ambiguous");
    }
    throw EUsageError("unknown option '--" + std::string(name) + "'");
  }
  // A long flag with a value reports the flag's own letter or number.
  if (as_long && known != nullptr && arg.find('=') != std::string_view::npos &&
      known->Long.starts_with(LongName(arg))) {
    throw EUsageError("option '--" + std::string(known->Long) + "' takes no value");
  }
  throw EUsageError(std::string("unknown option '-") + static_cast<char>(refused) + "'");
}

}  // namespace

// A Vortanix file holds one stream and no member boundaries, so packed
// inputs that follow one another on standard output would decode as the
// first alone. Decoding several to standard output is fine.
void CheckOneStreamPerOutput(const CliOptions& options) {
  if (options.Mode != ToolMode::kCompress || options.OutputPath) return;
  const auto to_stdout = options.ToStdout
                             ? options.Files.size()
                             : static_cast<size_t>(std::count(
                                   options.Files.begin(), options.Files.end(), kStandardStream));
  if (to_stdout > 1) {
    throw EUsageError(
        "a Vortanix file holds one stream: compressing several inputs to standard output "
        "would make a file that decodes as the first alone; compress them one by one");
  }
}

// glibc's getopt_long does the parsing: grouped short options, attached and
// separate values, "--name=value", unique abbreviations of long names and
// "--". The leading "-" of the option string returns the files in place, in
// the order given, whatever POSIXLY_CORRECT says; the ":" lets the tool word
// its own messages. getopt_long keeps its position in globals, so this is
// not for two threads at once.
CliOptions ParseArguments(std::span<const std::string> args) {
  std::string short_options = "-:";
  std::vector<option> long_options;
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    const OptionName& name = kOptions[i];
    const int has_arg = name.TakesValue ? required_argument : no_argument;
    if (name.Short != '\0') {
      short_options += name.Short;
      if (name.TakesValue) short_options += ':';
    }
    long_options.push_back({name.Long.data(), has_arg, nullptr, ValueOf(i)});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  // getopt_long wants the argv of main: writable strings behind a program name.
  std::vector<std::string> storage(args.begin(), args.end());
  std::vector<char*> argv;
  static char program[] = "vortanix";
  argv.push_back(program);
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size() - 1);

  CliOptions options;
  opterr = 0;
  optind = 0;  // starts glibc's parser afresh
  for (;;) {
    int long_index = -1;
    const int result =
        getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), &long_index);
    if (result == -1) break;
    if (result == 1) {
      options.Files.emplace_back(optarg);
      continue;
    }
    // The argument just read: where optind stood before it moved on.
    const std::string_view last = argv[static_cast<size_t>(std::max(1, optind - 1))];
    if (result == '?' || result == ':') RefuseOption(result, optopt, last);
    const OptionName* option = ByValue(result);
    Apply(options, *option, long_index >= 0,
          option->TakesValue ? std::string_view(optarg) : std::string_view());
  }
  // After "--" the rest are files, left where they were.
  for (int i = optind; i < argc; ++i) options.Files.emplace_back(argv[static_cast<size_t>(i)]);
  if (options.Files.empty()) options.Files.emplace_back(kStandardStream);
  if (!options.ShowHelp && !options.ShowVersion) {
    CheckCombination(options);
    CheckOneStreamPerOutput(options);
  }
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
  -l, --list            show header offset, decompressed size, widths,
                        compressed size, extent, bytes after it and outcome
                        of each FILE or stream

Output:
  -c, --stdout          write to standard output (the input is kept)
  -o, --output=FILE     write to FILE (one input only)
  -k, --keep            keep the input (the default)
      --rm              remove the input after it was written successfully
  -f, --force           replace existing outputs (a symbolic link there is
                        replaced itself); compress FILE.vtx again; read a
                        FIFO, device or /proc file without -c; let --rm
                        remove an input with other hard links; read or write
                        compressed data on a terminal

Compression:
      --distance-bits=N width of a match's distance field, 0 to 24
      --length-bits=N   width of a match's length field, 0 to 24
                        (by default the pair that gives the smallest file)
      --prefix=FILE     put the 32 bytes of FILE in front of the header
      --like=FILE       write files like the Vortanix file FILE: its prefix,
                        header bytes 8, 14 and 15 and both widths (a width
                        given as well overrides it, and the other is chosen)
      --max-size=N      refuse to write a file larger than N bytes

Streams inside other files (with -d, -t or -l):
      --offset=N        the header is at byte N of FILE, which is decoded as
                        if it began there
      --scan            every offset of FILE at which "Vortanix" starts; -d
                        writes each stream that decodes to FILE.<offset>

Trees:
  -r, --recursive       the regular files below each directory (symbolic
                        links are not followed); decoding takes only .vtx
      --output-dir=DIR  write outputs below DIR, under each input's path

Other:
  -T, --threads=N       process up to N files at once (0: one per core, the
                        default, and when compressing as many as fit in half
                        the available memory); results are reported in the
                        order given
  -q, --quiet           no warnings
  -v, --verbose         one summary line per file
  -h, --help            show this help and exit
  -V, --version         show the version and exit

The format carries no checksum: -t proves that a file decodes, not that it
decodes to the data that was packed.

Exit status: 0 success, 1 an error, 2 a warning but no error (a file that
decodes with the overrun, a wrap onto its header or an exhausted block budget,
empty input, a FILE.vtx left as it was, a stream found by --scan that does not
decode, an input that --rm could not remove or that has other hard links, a
named input that is not a regular file, passed over).
)";
}

}  // namespace vortanix
