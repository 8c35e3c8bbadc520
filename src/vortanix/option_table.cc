/*
 * Holds the command-line options as one constant table. Each row gives an option's short letter,
 * its long names and aliases, its help text and section, and an Apply callback that parses its
 * value, if any, into CliOptions. Values are checked as they are parsed: counts and widths must be
 * whole decimals within a bound, sizes may be any 64-bit decimal and names must not be empty, and
 * a bad value throws EUsageError led by the spelling passed to Apply. Rows also carry data for
 * checks across options: InEffect says whether the option set its field, Modes with OutsideModes
 * where it belongs, Conflicts which others it excludes, and OneInputOnly the refusal of several
 * inputs. OptionTable exposes the rows, and FindOption looks one up by a long name.
 */
#include "vortanix/option_table.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>

namespace vortanix {
namespace {

// The upper bound for -T; ParseNumber refuses anything above it as out of range.
constexpr unsigned kMaxThreads = 1024;
// Both widths range over 0 to 24, matching the help text of --distance-bits and --length-bits.
constexpr unsigned kMaxWidth = 24;

// A mode set says in which modes an option may appear; the option's OutsideModes text is the
// refusal for any other mode.
constexpr ModeSet kCompressing = ModeBit(ToolMode::kCompress);
constexpr ModeSet kWritingFiles = ModeBit(ToolMode::kCompress) | ModeBit(ToolMode::kDecompress);
constexpr ModeSet kReadingStreams =
    ModeBit(ToolMode::kDecompress) | ModeBit(ToolMode::kTest) | ModeBit(ToolMode::kList);

// The refusal of a value that is not a whole decimal number.
[[noreturn]] void NotANumber(std::string_view text, std::string_view spelling) {
  // With spelling "-T" and text "x4", this reads "-T: 'x4' is not a number".
  throw EUsageError(std::string(spelling) + ": '" + std::string(text) + "' is not a number");
}

// from_chars takes only decimal digits, so a sign, a leading space or a "0x" prefix leaves text
// unread or reads nothing, and both count as not a number. Out of range is tested only after that,
// so "99999999999k" is not a number, while "2000" for -T gives "out of range (0 to 1024)".
unsigned ParseNumber(std::string_view text, unsigned max, std::string_view spelling) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test catches trailing text such as "4k", which from_chars stops before without
  // reporting an error.
  if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) {
    NotANumber(text, spelling);
  }
  // result_out_of_range means the number is past what unsigned holds; value > max means it fits
  // but lies above the option's own bound.
  if (error == std::errc::result_out_of_range || value > max) {
    throw EUsageError(std::string(spelling) + ": " + std::string(text) + " is out of range (0 to " +
                      std::to_string(max) + ")");
  }
  return value;
}

// A byte count or offset: any 64-bit number.
uint64_t ParseSize(std::string_view text, std::string_view spelling) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) {
    NotANumber(text, spelling);
  }
  if (error == std::errc::result_out_of_range) {
    throw EUsageError(std::string(spelling) + ": " + std::string(text) + " is out of range");
  }
  return value;
}

uint8_t ParseWidth(std::string_view text, std::string_view spelling) {
  // The value is at most 24 here, so the narrowing cast keeps it whole.
  return static_cast<uint8_t>(ParseNumber(text, kMaxWidth, spelling));
}

// A file or directory name; `what` says which in the refusal of an empty one.
std::string ParseName(std::string_view text, std::string_view spelling, std::string_view what) {
  // Only an empty name is refused; any other text, with any bytes, is kept as given.
  if (text.empty()) {
    throw EUsageError(std::string(spelling) + ": the " + std::string(what) + " is empty");
  }
  return std::string(text);
}

// Designated initializers leave every field that is not named at its default. Apply only assigns,
// so of -d, -t and -l, and of -q and -v, the one applied last wins, and -k and --rm likewise
// overwrite each other. Conflicts name the other options by their long names, each with the
// refusal text to show.
constexpr OptionRow kOptionTable[] = {
    {.Short = 'd',
     .Long = {"decompress", "uncompress"},
     .Section = HelpSection::kOperation,
     .Help = "decode each FILE: NAME.vtx to NAME, any other name to NAME.out",
     .Apply = [](CliOptions& o, std::string_view,
                 std::string_view) { o.Mode = ToolMode::kDecompress; }},
    {.Short = 't',
     .Long = {"test"},
     .Section = HelpSection::kOperation,
     .Help = "decode in memory and report; write nothing",
     .Apply = [](CliOptions& o, std::string_view, std::string_view) { o.Mode = ToolMode::kTest; }},
    {.Short = 'l',
     .Long = {"list"},
     .Section = HelpSection::kOperation,
     .Help = "show header offset, decompressed size, widths, compressed size, extent, bytes "
             "after it and outcome of each FILE or stream",
     .Apply = [](CliOptions& o, std::string_view, std::string_view) { o.Mode = ToolMode::kList; }},

    {.Short = 'c',
     .Long = {"stdout", "to-stdout"},
     .Section = HelpSection::kOutput,
     .Help = "write to standard output (the input is kept)",
     .Apply = [](CliOptions& o, std::string_view, std::string_view) { o.ToStdout = true; },
     .InEffect = [](const CliOptions& o) { return o.ToStdout; }},
    {.Short = 'o',
     .Long = {"output"},
     .Value = "FILE",
     .Section = HelpSection::kOutput,
     .Help = "write to FILE (one input only)",
     .Apply =
         [](CliOptions& o, std::string_view value, std::string_view spelling) {
           // -o is limited to compressing and decompressing. Its Conflicts list -c and -r, and its
           // OneInputOnly text refuses more than one input.
           o.OutputPath = ParseName(value, spelling, "output file name");
         },
     .InEffect = [](const CliOptions& o) { return o.OutputPath.has_value(); },
     .Modes = kWritingFiles,
     .OutsideModes = "-o has no use with -t or -l, which write no file",
     .Conflicts = {{{{"stdout"}, "-o and -c cannot be used together"},
                    {{"recursive"}, "-o cannot be used with -r, which may find several files"}}},
     .OneInputOnly = "-o needs exactly one input file"},
    {.Short = 'k',
     .Long = {"keep"},
     .Section = HelpSection::kOutput,
     .Help = "keep the input (the default)",
     .Apply = [](CliOptions& o, std::string_view, std::string_view) { o.RemoveInput = false; }},
    {.Long = {"rm"},
     .Section = HelpSection::kOutput,
     .Help = "remove the input after it was written successfully",
     .Apply = [](CliOptions& o, std::string_view, std::string_view) { o.RemoveInput = true; },
     .InEffect = [](const CliOptions& o) { return o.RemoveInput; },
     .Modes = kWritingFiles,
     .OutsideModes = "--rm has no use with -t or -l",
     // A container is not used up by reading streams out of it.
     .Conflicts = {{{{"stdout"}, "--rm cannot be used with -c, which keeps the input"},
                    {{"offset", "scan"}, "--rm cannot be used with --offset or --scan"}}}},
    {.Short = 'f',
     .Long = {"force"},
     .Section = HelpSection::kOutput,
     .Help = "replace existing outputs (a symbolic link there is replaced itself); compress "
             "FILE.vtx again; read a FIFO, device or /proc file without -c; let --rm remove an "
             "input with other hard links; read or write compressed data on a terminal",
     .Apply = [](CliOptions& o, std::string_view, std::string_view) { o.Force = true; }},

    {.Long = {"distance-bits"},
     .Value = "N",
     .Section = HelpSection::kCompression,
     .Help = "width of a match's distance field, 0 to 24",
     .Apply = [](CliOptions& o, std::string_view value,
                 std::string_view spelling) { o.DistanceBits = ParseWidth(value, spelling); }},
    {.Long = {"length-bits"},
     .Value = "N",
     .Section = HelpSection::kCompression,
     .Help = "width of a match's length field, 0 to 24\n"
             "(by default the pair that gives the smallest file)",
     .Apply = [](CliOptions& o, std::string_view value,
                 std::string_view spelling) { o.LengthBits = ParseWidth(value, spelling); }},
    {.Long = {"prefix"},
     .Value = "FILE",
     .Section = HelpSection::kCompression,
     .Help = "put the 32 bytes of FILE in front of the header",
     .Apply =
         [](CliOptions& o, std::string_view value, std::string_view spelling) {
           // --prefix has no Modes or Conflicts of its own; its clash with --like is listed only
           // on the row of --like.
           o.PrefixPath = ParseName(value, spelling, "prefix file name");
         },
     .InEffect = [](const CliOptions& o) { return o.PrefixPath.has_value(); }},
    {.Long = {"like"},
     .Value = "FILE",
     .Section = HelpSection::kCompression,
     .Help = "write files like the Vortanix file FILE: its prefix, header bytes 8, 14 and 15 "
             "and both widths (a width given as well overrides it, and the other is chosen)",
     .Apply =
         [](CliOptions& o, std::string_view value, std::string_view spelling) {
           // --like is limited to compressing, as is --max-size, whose value ParseSize takes as
           // any 64-bit byte count.
           o.LikePath = ParseName(value, spelling, "file name");
         },
     .InEffect = [](const CliOptions& o) { return o.LikePath.has_value(); },
     .Modes = kCompressing,
     .OutsideModes = "--like is for compressing",
     .Conflicts = {{{{"prefix"},
                     "--like and --prefix cannot be used together: --like copies the prefix"}}}},
    {.Long = {"max-size"},
     .Value = "N",
     .Section = HelpSection::kCompression,
     .Help = "refuse to write a file larger than N bytes",
     .Apply = [](CliOptions& o, std::string_view value,
                 std::string_view spelling) { o.MaxSize = ParseSize(value, spelling); },
     .InEffect = [](const CliOptions& o) { return o.MaxSize.has_value(); },
     .Modes = kCompressing,
     .OutsideModes = "--max-size is for compressing"},

    {.Long = {"offset"},
     .Value = "N",
     .Section = HelpSection::kStreams,
     .Help = "the header is at byte N of FILE, which is decoded as if it began there",
     .Apply = [](CliOptions& o, std::string_view value,
                 std::string_view spelling) { o.Offset = ParseSize(value, spelling); },
     .InEffect = [](const CliOptions& o) { return o.Offset.has_value(); },
     .Modes = kReadingStreams,
     .OutsideModes = "--offset needs -d, -t or -l",
     .Conflicts = {{{{"scan"}, "--offset and --scan cannot be used together"}}}},
    {.Long = {"scan"},
     .Section = HelpSection::kStreams,
     .Help = "every offset of FILE at which \"Vortanix\" starts; -d writes each stream that "
             "decodes to FILE.<offset>",
     .Apply = [](CliOptions& o, std::string_view, std::string_view) { o.Scan = true; },
     .InEffect = [](const CliOptions& o) { return o.Scan; },
     .Modes = kReadingStreams,
     .OutsideModes = "--scan needs -d, -t or -l",
     .Conflicts = {{{{"stdout", "output"},
                     "--scan writes each stream to a file of its own; -c and -o cannot be "
                     "used"}}}},

    {.Short = 'r',
     .Long = {"recursive"},
     .Section = HelpSection::kTrees,
     .Help = "the regular files below each directory (symbolic links are not followed); "
             "decoding takes only .vtx",
     .Apply = [](CliOptions& o, std::string_view, std::string_view) { o.Recursive = true; },
     .InEffect = [](const CliOptions& o) { return o.Recursive; }},
    {.Long = {"output-dir"},
     .Value = "DIR",
     .Section = HelpSection::kTrees,
     .Help = "write outputs below DIR, under each input's path",
     .Apply =
         [](CliOptions& o, std::string_view value, std::string_view spelling) {
           // The Conflicts of --output-dir cover -c and -o but not -r, which the row of -o does
           // list.
           o.OutputDir = ParseName(value, spelling, "directory name");
         },
     .InEffect = [](const CliOptions& o) { return o.OutputDir.has_value(); },
     .Modes = kWritingFiles,
     .OutsideModes = "--output-dir has no use with -t or -l",
     .Conflicts = {{{{"stdout", "output"}, "--output-dir cannot be used with -c or -o"}}}},

    {.Short = 'T',
     .Long = {"threads"},
     .Value = "N",
     .Help = "process up to N files at once (0: one per core, the default, and when "
             "compressing as many as fit in half the available memory); results are reported "
             "in the order given",
     .Apply =
         [](CliOptions& o, std::string_view value, std::string_view spelling) {
           // 0 passes the range check and stands for the default, while 1025 is refused as out of
           // range (0 to 1024).
           o.Threads = ParseNumber(value, kMaxThreads, spelling);
         }},
    {.Short = 'q',
     .Long = {"quiet"},
     .Help = "no warnings",
     .Apply = [](CliOptions& o, std::string_view,
                 std::string_view) { o.Level = Verbosity::kQuiet; }},
    {.Short = 'v',
     .Long = {"verbose"},
     .Help = "one summary line per file",
     .Apply = [](CliOptions& o, std::string_view,
                 std::string_view) { o.Level = Verbosity::kVerbose; }},
    {.Short = 'h',
     .Long = {"help"},
     .Help = "show this help and exit",
     .Apply = [](CliOptions& o, std::string_view, std::string_view) { o.ShowHelp = true; }},
    {.Short = 'V',
     .Long = {"version"},
     .Help = "show the version and exit",
     .Apply = [](CliOptions& o, std::string_view, std::string_view) { o.ShowVersion = true; }},
};

// Searches every row's Long list, so an alias such as "uncompress" or "to-stdout" finds the same
// row as the first name; the first match wins.
constexpr const OptionRow* FindRow(std::string_view long_name) {
  for (const OptionRow& row : kOptionTable) {
    for (std::string_view name : row.Long) {
      if (name == long_name) return &row;
    }
  }
  // Returned for a name that no row has, such as a misspelt option.
  return nullptr;
}

}  // namespace

// A view over the static table, valid for the whole run, with the rows in the order they are
// written above.
std::span<const OptionRow> OptionTable() {
  return kOptionTable;
}

const OptionRow* FindOption(std::string_view long_name) {
  // An empty name gets nullptr before any search, so it never matches an entry of a Long list.
  return long_name.empty() ? nullptr : FindRow(long_name);
}

}  // namespace vortanix
