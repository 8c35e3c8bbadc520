#include "vortanix/cli_options.h"

#include <getopt.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "vortanix/option_table.h"

namespace vortanix {
namespace {

// The value getopt_long returns for an option: its letter, or past every
// letter for one that has only a long form. The aliases of a row share it.
constexpr int kLongOnlyBase = 256;

int ValueOf(const OptionRow& row) {
  return row.Short != '\0' ? row.Short
                           : kLongOnlyBase + static_cast<int>(&row - OptionTable().data());
}

const OptionRow* ByValue(int value) {
  for (const OptionRow& row : OptionTable()) {
    if (ValueOf(row) == value) return &row;
  }
  return nullptr;
}

// The name in "--name=value" or "--name".
std::string_view LongName(std::string_view arg) {
  const std::string_view body = arg.substr(2);
  return body.substr(0, body.find('='));
}

// The row's long name that `name` is the whole or a beginning of.
std::string_view LongNameBegun(const OptionRow& row, std::string_view name) {
  for (std::string_view spelling : row.Long) {
    if (!spelling.empty() && spelling.starts_with(name)) return spelling;
  }
  return {};
}

// How the option was written, for messages: "-T" or "--threads".
std::string Spelling(const OptionRow& row, std::string_view arg) {
  if (!arg.starts_with("--")) return std::string("-") + row.Short;
  const std::string_view name = LongNameBegun(row, LongName(arg));
  return "--" + std::string(name.empty() ? row.Long[0] : name);
}

// What getopt_long refused, in the tool's words: `result` is what it
// returned, `refused` its optopt and `arg` the argument it had just read.
[[noreturn]] void RefuseOption(int result, int refused, std::string_view arg) {
  const OptionRow* known = ByValue(refused);
  if (result == ':') {
    throw EUsageError("option '" + Spelling(*known, arg) + "' needs a value");
  }
  const bool as_long = arg.starts_with("--");
  if (refused == 0) {
    // Unknown, or the beginning of more than one option (aliases of one
    // count once, as for getopt_long).
    const std::string_view name = LongName(arg);
    const auto begun = [&](const OptionRow& row) { return !LongNameBegun(row, name).empty(); };
    if (std::count_if(OptionTable().begin(), OptionTable().end(), begun) > 1) {
      throw EUsageError("option '--" + std::string(name) + "' is ambiguous");
    }
    throw EUsageError("unknown option '--" + std::string(name) + "'");
  }
  // A long flag with a value reports the flag's own letter or number.
  if (as_long && known != nullptr && arg.find('=') != std::string_view::npos &&
      !LongNameBegun(*known, LongName(arg)).empty()) {
    throw EUsageError("option '" + Spelling(*known, arg) + "' takes no value");
  }
  throw EUsageError(std::string("unknown option '-") + static_cast<char>(refused) + "'");
}

// Combinations that have no sensible meaning are refused rather than
// silently resolved one way. Each option in effect is checked in the
// table's order: its modes, then what it cannot go with, then its inputs.
void CheckCombination(const CliOptions& options) {
  for (const OptionRow& row : OptionTable()) {
    if (row.InEffect == nullptr || !row.InEffect(options)) continue;
    if ((row.Modes & ModeBit(options.Mode)) == 0) throw EUsageError(std::string(row.OutsideModes));
    for (const OptionConflict& conflict : row.Conflicts) {
      for (std::string_view name : conflict.With) {
        const OptionRow* with = FindOption(name);
        if (with != nullptr && with->InEffect(options)) {
          throw EUsageError(std::string(conflict.Message));
        }
      }
    }
    if (!row.OneInputOnly.empty() && options.Files.size() != 1) {
      throw EUsageError(std::string(row.OneInputOnly));
    }
  }
}

// --help's layout: the spellings from the second column, the text from the
// 25th, wrapped within 77 columns (the texts are ASCII: a byte is a column).
constexpr size_t kHelpColumn = 24;
constexpr size_t kHelpWidth = 77;

// The titles of --help's groups, in HelpSection's order.
constexpr std::string_view kSectionTitles[] = {
    "Operation", "Output", "Compression", "Streams inside other files (with -d, -t or -l)",
    "Trees",     "Other"};
static_assert(std::size(kSectionTitles) == static_cast<size_t>(HelpSection::kOther) + 1);

// Calls `part(text)` for each piece of `text` between `separator`s.
template <typename Part>
void ForEachPart(std::string_view text, char separator, Part part) {
  for (;;) {
    const size_t end = text.find(separator);
    part(text.substr(0, end));
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// "  -o, --output=FILE" or "      --rm", padded to the text's column, and the
// text: each of its lines wrapped on spaces.
void AppendHelpRow(std::string& out, const OptionRow& row) {
  const size_t start = out.size();
  out += row.Short != '\0' ? std::string_view("  -?, ") : std::string_view("      ");
  if (row.Short != '\0') out[start + 3] = row.Short;
  out.append("--").append(row.Long[0]);
  if (row.TakesValue()) out.append("=").append(row.Value);
  const auto new_line = [&] {
    out += '\n';
    out.append(kHelpColumn, ' ');
  };
  const size_t lead = out.size() - start;
  if (lead < kHelpColumn) {
    out.append(kHelpColumn - lead, ' ');
  } else {
    new_line();
  }
  bool first_line = true;
  ForEachPart(row.Help, '\n', [&](std::string_view line) {
    if (!first_line) new_line();
    first_line = false;
    size_t column = kHelpColumn;
    ForEachPart(line, ' ', [&](std::string_view word) {
      if (column > kHelpColumn && column + 1 + word.size() > kHelpWidth) {
        new_line();
        column = kHelpColumn;
      }
      if (column > kHelpColumn) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
    });
  });
  out += '\n';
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
  for (const OptionRow& row : OptionTable()) {
    const int has_arg = row.TakesValue() ? required_argument : no_argument;
    if (row.Short != '\0') {
      short_options += row.Short;
      if (row.TakesValue()) short_options += ':';
    }
    for (std::string_view name : row.Long) {
      // The names are literals, so each ends in a zero byte.
      if (!name.empty()) long_options.push_back({name.data(), has_arg, nullptr, ValueOf(row)});
    }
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
    const OptionRow* row = ByValue(result);
    const std::string spelling =
        long_index >= 0 ? "--" + std::string(long_options[static_cast<size_t>(long_index)].name)
                        : std::string("-") + row->Short;
    row->Apply(options, row->TakesValue() ? std::string_view(optarg) : std::string_view(),
               spelling);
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
  std::string text = R"(Usage: vortanix [OPTION]... [FILE]...
Compress each FILE to FILE.vtx, the smallest Vortanix file for it, or decode
Vortanix files. With no FILE, or when FILE is -, read standard input and write
standard output.
)";
  for (size_t section = 0; section < std::size(kSectionTitles); ++section) {
    text.append("\n").append(kSectionTitles[section]).append(":\n");
    for (const OptionRow& row : OptionTable()) {
      if (row.Section == static_cast<HelpSection>(section)) AppendHelpRow(text, row);
    }
  }
  text += R"(
The format carries no checksum: -t proves that a file decodes, not that it
decodes to the data that was packed.

Exit status: 0 success, 1 an error, 2 a warning but no error (a file that
decodes with the overrun, a wrap onto its header or an exhausted block budget,
empty input, a FILE.vtx left as it was, a stream found by --scan that does not
decode, an input that --rm could not remove or that has other hard links, a
named input that is not a regular file, passed over).
)";
  return text;
}

}  // namespace vortanix
