#include "vortanix/driver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <vortanix/version.h>

#include "api/whole_file.h"
#include "common/byte_stream.h"
#include "common/errors.h"
#include "common/usable_cores.h"
#include "decoder/decoder_state.h"
#include "encoder/encoder.h"
#include "platform/batch_resources.h"
#include "platform/input_open.h"
#include "platform/interrupts.h"
#include "platform/posix_console.h"
#include "platform/standard_streams.h"
#include "vortanix/batch.h"
#include "vortanix/cli_options.h"
#include "vortanix/compress_task.h"
#include "vortanix/decode_tasks.h"
#include "vortanix/file_report.h"
#include "vortanix/files_at_once.h"
#include "vortanix/list_table.h"
#include "vortanix/output_plan.h"
#include "vortanix/progress_meter.h"
#include "vortanix/stderr_reporter.h"
#include "vortanix/stream_tasks.h"
#include "vortanix/task_io.h"
#include "vortanix/tree_inputs.h"

namespace vortanix {
namespace {

constexpr int kErrorStatus = 1;

// Something that stops the run before any file is touched.
class EStartError : public Exception {
 public:
  explicit EStartError(std::string message) : Exception(ErrorKind::kUsage, std::move(message)) {}
};

std::array<uint8_t, kPrefixSize> LoadPrefix(const std::string& path) {
  ByteStream bytes;
  LoadFile(path, bytes);
  if (bytes.Size() != static_cast<int32_t>(kPrefixSize)) {
    throw EStartError(path + ": a prefix must be exactly 32 bytes, and this file has " +
                      std::to_string(bytes.Size()));
  }
  // The decoder looks for the header at offset 0 first.
  if (std::equal(std::begin(kMagic), std::end(kMagic), bytes.Data())) {
    throw EStartError(path +
                      ": a prefix must not begin with \"Vortanix\", or the decoder "
                      "would take it for the header");
  }
  std::array<uint8_t, kPrefixSize> prefix;
  std::copy_n(bytes.Data(), kPrefixSize, prefix.begin());
  return prefix;
}

// What --like copies from the original: the prefix, the spare header bytes
// and both widths, so that the application that reads it accepts the new
// file.
struct LikeHeader {
  std::optional<std::array<uint8_t, kPrefixSize>> Prefix;
  SpareHeaderBytes Spare;
  uint8_t DistanceBits = 0;
  uint8_t LengthBits = 0;
};

LikeHeader LoadLike(const std::string& path) {
  ByteStream bytes;
  LoadFile(path, bytes);
  HeaderFacts header;
  try {
    header = ReadHeaderFacts(bytes);
  } catch (const ENotVortanix&) {
    throw EUsageError("--like " + path + ": not a Vortanix file, so it has no header to copy");
  }
  LikeHeader like;
  if (header.Base == kPrefixSize) {
    like.Prefix.emplace();
    std::copy_n(bytes.Data(), kPrefixSize, like.Prefix->begin());
  }
  like.Spare = {header.Byte8, header.Byte14, header.Byte15};
  like.DistanceBits = header.DistanceBits;
  like.LengthBits = header.LengthBits;
  return like;
}

// Takes over the widths of --like unless one was given: then only that one
// is fixed, and the encoder chooses the other.
void ApplyLikeWidths(const std::string& path, const LikeHeader& like, CliOptions& options) {
  if (options.DistanceBits || options.LengthBits) return;
  if (like.DistanceBits > kMaxEncoderWidth || like.LengthBits > kMaxEncoderWidth) {
    throw EStartError(path + ": its widths " + std::to_string(like.DistanceBits) + "/" +
                      std::to_string(like.LengthBits) + " are beyond the 0 to " +
                      std::to_string(kMaxEncoderWidth) +
                      " that vortanix writes; give --distance-bits and --length-bits");
  }
  options.DistanceBits = like.DistanceBits;
  options.LengthBits = like.LengthBits;
}

// Binary data is neither read from nor written to a terminal unless forced,
// as gzip does: it is nearly always a forgotten redirection.
void CheckTerminals(const CliOptions& options) {
  if (options.Force) return;
  const bool reads_stdin =
      std::find(options.Files.begin(), options.Files.end(), kStandardStream) != options.Files.end();
  if (options.Mode == ToolMode::kCompress) {
    const bool writes_stdout = !options.OutputPath && (options.ToStdout || reads_stdin);
    if (writes_stdout && IsTerminal(StandardStream::kOutput)) {
      throw EStartError("compressed data not written to a terminal; use -f to force it");
    }
  } else if (reads_stdin && IsTerminal(StandardStream::kInput)) {
    throw EStartError("compressed data not read from a terminal; use -f to force it");
  }
}

unsigned Cores() {
  return UsableCores();
}

// Compressing, each file takes up to kEncoderPeakBytesPerByte a byte while
// it is under way; an input of unknown size may be as large as any.
unsigned PlanFilesAtOnce(const CliOptions& options) {
  BatchPlan plan;
  plan.Requested = options.Threads;
  plan.Cores = Cores();
  plan.Files = options.Files.size();
  std::vector<uint64_t> peaks;
  if (options.Mode == ToolMode::kCompress && options.Threads == 0) {
    for (const std::string& file : options.Files) {
      const uint64_t size = std::min<uint64_t>(RegularFileSize(file).value_or(kMaxDecompressedSize),
                                               kMaxDecompressedSize);
      peaks.push_back(size * kEncoderPeakBytesPerByte);
    }
    plan.PeakBytes = peaks;
    plan.AvailableMemory = AvailableMemory();
  }
  return FilesAtOnce(plan);
}

// Runs every file and writes what each reports, in input order.
class BatchRun {
 public:
  BatchRun(const CliOptions& options, CompressSetup packing)
      : options_(options),
        packing_(std::move(packing)),
        refusals_(PlanOutputs(options)),
        reports_(options.Files.size()),
        // A scan writes its lines and rows while it runs (memory stays
        // bounded), which keeps them in input order only one file at a time.
        files_at_once_(options.Scan ? 1u : PlanFilesAtOnce(options)) {
    if (options.Mode == ToolMode::kCompress && options.Level != Verbosity::kQuiet &&
        IsTerminal(StandardStream::kError)) {
      meter_.emplace(reporter_);
    }
  }

  Outcome Run() {
    RunBatch(
        options_.Files.size(), files_at_once_, files_at_once_,
        [&](size_t i) { reports_[i] = Work(i); }, [&](size_t i) { Emit(i); });
    // Columns as wide as their widest entry: the table comes out at the end.
    if (!table_.Empty()) {
      bool refused = false;
      table_.RenderTo([&](std::string_view piece) {
        if (!refused) refused = !WriteData(piece);
      });
    }
    return worst_;
  }

 private:
  // The cores shared among the files under way at once: one file alone
  // gets them all.
  unsigned ThreadsPerFile() const {
    const size_t at_once =
        std::max<size_t>(1, std::min<size_t>(files_at_once_, options_.Files.size()));
    return std::max(1u, static_cast<unsigned>(Cores() / at_once));
  }

  FileReport Work(size_t i) {
    const std::string& input = options_.Files[i];
    if (refusals_[i]) {
      FileReport refused;
      AddError(refused, input, *refusals_[i]);
      return refused;
    }
    switch (options_.Mode) {
      case ToolMode::kCompress: {
        CompressSetup setup = packing_;
        setup.Threads = ThreadsPerFile();
        if (meter_) {
          setup.Progress = [this, i, &input](uint64_t done, uint64_t total) {
            meter_->Update(i, DisplayName(input), done, total);
          };
        }
        FileReport report = CompressOne(options_, input, setup);
        if (meter_) meter_->Finish(i);
        return report;
      }
      case ToolMode::kDecompress:
      case ToolMode::kTest:
      case ToolMode::kList:
        if (options_.Scan) {
          return StreamsOne(options_, input, [this, i](FileReport& part) { EmitPart(i, part); });
        }
        if (options_.Offset) return StreamsOne(options_, input);
        return options_.Mode == ToolMode::kList ? ListOne(options_, input)
                                                : DecodeOne(options_, input);
    }
    return {};
  }

  void Emit(size_t i) {
    FileReport report = std::move(*reports_[i]);
    reports_[i].reset();
    const std::string& input = options_.Files[i];
    table_.AddRows(i, report.Listed, DisplayName(input));
    if (!report.Data.empty()) {
      WriteData(
          input,
          std::string_view(reinterpret_cast<const char*>(report.Data.data()), report.Data.size()),
          report);
    }
    reporter_.WriteLines(report.Lines);
    worst_ = std::max(worst_, report.Result);
  }

  // What file i has gathered while it is still under way; earlier files
  // are all written out (one file at a time).
  void EmitPart(size_t i, FileReport& part) {
    table_.AddRows(i, part.Listed, DisplayName(options_.Files[i]));
    part.Listed.clear();
    reporter_.WriteLines(part.Lines);
    part.Lines.clear();
  }

  // Standard output, for the file `input`; a refused write is that file's
  // error.
  void WriteData(const std::string& input, std::string_view data, FileReport& report) {
    try {
      WriteStandardOutput(data);
    } catch (const Exception& error) {
      AddError(report, input, FailureText(error));
    }
  }

  // Standard output for the whole run (the -l table); a refused write is the
  // run's error. False when refused.
  bool WriteData(std::string_view data) {
    try {
      WriteStandardOutput(data);
      return true;
    } catch (const Exception& error) {
      reporter_.WriteLine(std::string(kToolName) + ": " + FailureText(error));
      worst_ = Outcome::kError;
      return false;
    }
  }

  const CliOptions& options_;
  const CompressSetup packing_;
  // Decided before any work: inputs whose outputs would clash.
  const std::vector<std::optional<std::string>> refusals_;
  std::vector<std::optional<FileReport>> reports_;
  const unsigned files_at_once_;
  StderrReporter reporter_;
  std::optional<ProgressMeter> meter_;
  Outcome worst_ = Outcome::kSuccess;
  ListTable table_;
};

int Report(std::string_view message, bool with_hint) {
  StderrReporter reporter;
  reporter.WriteLine(std::string(kToolName) + ": " + std::string(message));
  if (with_hint) {
    reporter.WriteLine("Try '" + std::string(kToolName) + " --help' for more information.");
  }
  return kErrorStatus;
}

}  // namespace

int RunVortanix(int argc, char** argv) {
  // A closed pipe is handled where standard output is written: the run ends
  // at once by SIGPIPE, after the same clean-up as an interrupt.
  IgnoreWriteSignals();
  InstallInterruptCleanup();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CliOptions options;
  try {
    options = ParseArguments(args);
  } catch (const EUsageError& error) {
    return Report(error.Message(), true);
  }
  try {
    if (options.ShowHelp) {
      WriteStandardOutput(HelpText());
      return 0;
    }
    if (options.ShowVersion) {
      WriteStandardOutput(std::string(kToolName) + " " VORTANIX_VERSION_STRING "\n");
      return 0;
    }
    CompressSetup packing;
    if (options.Mode == ToolMode::kCompress && options.PrefixPath) {
      packing.Prefix = LoadPrefix(*options.PrefixPath);
    }
    if (options.Mode == ToolMode::kCompress && options.LikePath) {
      const LikeHeader like = LoadLike(*options.LikePath);
      packing.Prefix = like.Prefix;
      packing.Spare = like.Spare;
      ApplyLikeWidths(*options.LikePath, like, options);
    }
    CheckTerminals(options);
    Outcome walked = Outcome::kSuccess;
    if (options.Recursive) {
      TreeInputs inputs = ExpandTrees(options);
      options.Files = std::move(inputs.Files);
      // The trees may have given several files where one was named.
      CheckOneStreamPerOutput(options);
      StderrReporter reporter;
      for (const TreeFailure& failure : inputs.Failures) {
        reporter.WriteLine(MessageLine(failure.Path, failure.Message));
        walked = Outcome::kError;
      }
      UseTreePlaces(std::move(inputs.Places));
    }
    BatchRun run(options, packing);
    return ExitStatus(std::max(walked, run.Run()));
  } catch (const EUsageError& error) {
    return Report(error.Message(), true);
  } catch (const Exception& error) {
    return Report(FailureText(error), false);
  } catch (const std::exception& error) {
    return Report(error.what(), false);
  }
}

}  // namespace vortanix
