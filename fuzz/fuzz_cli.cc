// The `vortanix` command line and its output names. The input is the
// arguments, separated by zero bytes. Checked:
//
// - the parser throws nothing but EUsageError, with a message;
// - a parse that succeeds holds none of the combinations the README refuses
//   (-o with -c, -t, -l, -r or other than one file; --rm with -c, -t, -l,
//   --offset or --scan; --like with --prefix; --like and --max-size when
//   decoding; --offset and --scan when compressing or together; --scan with
//   -c or -o; --output-dir with -c, -o, -t or -l), unless --help or
//   --version ends the run first, and keeps widths, threads and names within
//   their ranges;
// - the same arguments spelled out (grouped short options one by one, an
//   attached value as the next argument, a shortened long name in full)
//   parse to the same options, or fail alike; parsing twice gives the same,
//   whatever getopt_long left in its globals the first time;
// - every file's output names: compressing appends .vtx, decoding that name
//   gives the file back, and a decoded name never is the name decoded.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "vortanix/cli_options.h"
#include "vortanix/option_table.h"
#include "vortanix/output_names.h"

namespace vortanix::fuzz {
namespace {

constexpr size_t kMaxArgs = 24;
constexpr size_t kMaxArgLength = 256;

// The spellings are the tool's own table's (a shared list, so that the
// fuzzer knows every option); what must be refused is modelled here, apart.
struct Spelled {
  std::string_view Long;
  bool TakesValue;
};

std::optional<Spelled> ByLetter(char letter) {
  for (const OptionRow& row : OptionTable()) {
    if (row.Short != '\0' && row.Short == letter) return Spelled{row.Long[0], row.TakesValue()};
  }
  return std::nullopt;
}

// The option a long name stands for: itself, or the one option it begins
// (an option's aliases count once, as getopt_long counts them).
std::optional<Spelled> ByLongName(std::string_view name) {
  for (const OptionRow& row : OptionTable()) {
    for (std::string_view spelling : row.Long) {
      if (!spelling.empty() && spelling == name) return Spelled{spelling, row.TakesValue()};
    }
  }
  std::optional<Spelled> found;
  const OptionRow* found_row = nullptr;
  for (const OptionRow& row : OptionTable()) {
    for (std::string_view spelling : row.Long) {
      if (name.empty() || spelling.empty() || !spelling.starts_with(name)) continue;
      if (found_row != nullptr && found_row != &row) return std::nullopt;  // ambiguous
      if (found_row == nullptr) found = Spelled{spelling, row.TakesValue()};
      found_row = &row;
    }
  }
  return found;
}

// The same command line with every option written on its own and in full.
// Anything the parser refuses is left as it is, so that both refuse it.
std::vector<std::string> SpelledOut(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      out.insert(out.end(), args.begin() + static_cast<ptrdiff_t>(i), args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      out.push_back(arg);
      continue;
    }
    if (arg[1] == '-') {
      const std::string_view body = std::string_view(arg).substr(2);
      const size_t equals = body.find('=');
      const std::optional<Spelled> option = ByLongName(body.substr(0, equals));
      if (!option || (equals != std::string_view::npos && !option->TakesValue)) {
        out.push_back(arg);
        continue;
      }
      out.push_back("--" + std::string(option->Long));
      if (equals != std::string_view::npos) {
        out.emplace_back(body.substr(equals + 1));
      } else if (option->TakesValue && i + 1 < args.size()) {
        out.push_back(args[++i]);
      }
      continue;
    }
    // A group of letters: each on its own; the first that takes a value
    // takes the rest of the group, or else the next argument.
    for (size_t k = 1; k < arg.size(); ++k) {
      const std::optional<Spelled> option = ByLetter(arg[k]);
      if (!option) {
        // Refused alike; a '-' in the group would begin a long option here.
        std::string refused = "-";
        refused.append(arg[k] == '-' ? std::string_view(":") : std::string_view(arg).substr(k));
        out.push_back(std::move(refused));
        break;
      }
      out.push_back(std::string("-") + arg[k]);
      if (!option->TakesValue) continue;
      if (k + 1 < arg.size()) {
        out.push_back(arg.substr(k + 1));
      } else if (i + 1 < args.size()) {
        out.push_back(args[++i]);
      }
      break;
    }
  }
  return out;
}

struct Parsed {
  std::optional<CliOptions> Options;
  std::string Error;  // the usage error's message
};

Parsed Parse(const std::vector<std::string>& args) {
  Parsed parsed;
  try {
    parsed.Options = ParseArguments(args);
  } catch (const EUsageError& error) {
    FUZZ_CHECK(!error.Message().empty(), "a usage error without a message");
    parsed.Error = error.Message();
  }
  // Anything else escapes to libFuzzer, which reports it as a crash.
  return parsed;
}

bool Same(const CliOptions& a, const CliOptions& b) {
  return a.Mode == b.Mode && a.ToStdout == b.ToStdout && a.RemoveInput == b.RemoveInput &&
         a.Force == b.Force && a.OutputPath == b.OutputPath && a.Level == b.Level &&
         a.DistanceBits == b.DistanceBits && a.LengthBits == b.LengthBits &&
         a.PrefixPath == b.PrefixPath && a.LikePath == b.LikePath && a.MaxSize == b.MaxSize &&
         a.Offset == b.Offset && a.Scan == b.Scan && a.Recursive == b.Recursive &&
         a.OutputDir == b.OutputDir && a.Threads == b.Threads && a.ShowHelp == b.ShowHelp &&
         a.ShowVersion == b.ShowVersion && a.Files == b.Files;
}

void CheckAccepted(const CliOptions& o) {
  FUZZ_CHECK(!o.Files.empty(), "no file, not even standard input");
  FUZZ_CHECK(!o.DistanceBits || *o.DistanceBits <= 24, "distance bits %u",
             unsigned{*o.DistanceBits});
  FUZZ_CHECK(!o.LengthBits || *o.LengthBits <= 24, "length bits %u", unsigned{*o.LengthBits});
  FUZZ_CHECK(o.Threads <= 1024, "%u threads", o.Threads);
  FUZZ_CHECK(!o.OutputPath || !o.OutputPath->empty(), "an empty output name was taken");
  FUZZ_CHECK(!o.PrefixPath || !o.PrefixPath->empty(), "an empty prefix name was taken");
  FUZZ_CHECK(!o.LikePath || !o.LikePath->empty(), "an empty --like name was taken");
  FUZZ_CHECK(!o.OutputDir || !o.OutputDir->empty(), "an empty --output-dir was taken");
  if (o.ShowHelp || o.ShowVersion) return;
  // The README's list of combinations that are usage errors.
  const bool reports_only = o.Mode == ToolMode::kTest || o.Mode == ToolMode::kList;
  const bool compressing = o.Mode == ToolMode::kCompress;
  if (o.OutputPath) {
    FUZZ_CHECK(!o.ToStdout, "-o with -c was taken");
    FUZZ_CHECK(!reports_only, "-o with -t or -l was taken");
    FUZZ_CHECK(o.Files.size() == 1, "-o with %zu files was taken", o.Files.size());
    FUZZ_CHECK(!o.Recursive, "-o with -r was taken");
  }
  if (o.RemoveInput) {
    FUZZ_CHECK(!o.ToStdout, "--rm with -c was taken");
    FUZZ_CHECK(!reports_only, "--rm with -t or -l was taken");
    FUZZ_CHECK(!o.Offset && !o.Scan, "--rm with --offset or --scan was taken");
  }
  FUZZ_CHECK(!(o.LikePath && o.PrefixPath), "--like with --prefix was taken");
  FUZZ_CHECK(compressing || (!o.LikePath && !o.MaxSize), "--like or --max-size when decoding");
  FUZZ_CHECK(!compressing || (!o.Offset && !o.Scan), "--offset or --scan when compressing");
  FUZZ_CHECK(!(o.Offset && o.Scan), "--offset with --scan was taken");
  FUZZ_CHECK(!o.Scan || (!o.ToStdout && !o.OutputPath), "--scan with -c or -o was taken");
  FUZZ_CHECK(!o.OutputDir || (!o.ToStdout && !o.OutputPath && !reports_only),
             "--output-dir with -c, -o, -t or -l was taken");
}

void CheckNames(const std::string& path) {
  const std::string compressed = CompressedName(path);
  FUZZ_CHECK(compressed == path + ".vtx", "'%s' compresses to '%s'", path.c_str(),
             compressed.c_str());
  const std::string_view name = std::string_view(path).substr(path.find_last_of('/') + 1);
  // A name of its own before the suffix: decoding gives the path back.
  if (!name.empty()) {
    FUZZ_CHECK(HasCompressedSuffix(compressed), "'%s' has no suffix", compressed.c_str());
    FUZZ_CHECK(DecodedName(compressed) == path, "'%s' decodes to '%s', not '%s'",
               compressed.c_str(), DecodedName(compressed).c_str(), path.c_str());
  }
  const std::string decoded = DecodedName(path);
  FUZZ_CHECK(decoded != path, "'%s' decodes onto itself", path.c_str());
  if (HasCompressedSuffix(path)) {
    FUZZ_CHECK(path.ends_with(".vtx") && decoded == path.substr(0, path.size() - 4),
               "'%s' decodes to '%s'", path.c_str(), decoded.c_str());
  } else {
    FUZZ_CHECK(decoded == path + ".out", "'%s' decodes to '%s'", path.c_str(), decoded.c_str());
  }
}

}  // namespace
}  // namespace vortanix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vortanix;
  using namespace vortanix::fuzz;
  // Zero bytes separate the arguments; the tool drops empty ones, as main
  // does, but the parser sees what it is given.
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (args.size() == kMaxArgs) return -1;
      args.emplace_back();
    } else if (args.back().size() < kMaxArgLength) {
      args.back().push_back(static_cast<char>(data[i]));
    } else {
      return -1;
    }
  }
  if (size == 0) args.clear();

  const Parsed first = Parse(args);
  const Parsed again = Parse(args);
  FUZZ_CHECK(first.Options.has_value() == again.Options.has_value() && first.Error == again.Error &&
                 (!first.Options || Same(*first.Options, *again.Options)),
             "the same arguments parsed twice differ ('%s', then '%s')", first.Error.c_str(),
             again.Error.c_str());
  const Parsed spelled = Parse(SpelledOut(args));
  FUZZ_CHECK(first.Options.has_value() == spelled.Options.has_value(),
             "the arguments spelled out %s ('%s%s')", spelled.Options ? "pass" : "fail",
             first.Error.c_str(), spelled.Error.c_str());
  if (!first.Options) return 0;
  FUZZ_CHECK(Same(*first.Options, *spelled.Options), "spelled out, the arguments mean otherwise");
  CheckAccepted(*first.Options);
  for (const std::string& file : first.Options->Files) CheckNames(file);
  for (const std::string& arg : args) CheckNames(arg);
  return 0;
}
