#include "vortanix/driver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/byte_stream.h"
#include "common/errors.h"
#include "decoder/decoder_state.h"
#include "platform/interrupts.h"
#include "platform/posix_console.h"
#include "platform/posix_files.h"
#include "platform/standard_streams.h"
#include "vortanix/batch.h"
#include "vortanix/cli_options.h"
#include "vortanix/compress_task.h"
#include "vortanix/decode_tasks.h"
#include "vortanix/file_report.h"
#include "vortanix/progress_meter.h"
#include "vortanix/stderr_reporter.h"
#include "vortanix/task_io.h"

#ifndef VORTANIX_VERSION
#define VORTANIX_VERSION "unknown"
#endif

namespace vortanix {
namespace {

constexpr int kErrorStatus = 1;

// Something that stops the run before any file is touched.
class EStartError : public Exception {
 public:
  using Exception::Exception;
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

unsigned ThreadCount(const CliOptions& options) {
  if (options.Threads != 0) return options.Threads;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

// Runs every file and writes what each reports, in input order.
class BatchRun {
 public:
  BatchRun(const CliOptions& options, std::optional<std::array<uint8_t, kPrefixSize>> prefix)
      : options_(options), prefix_(prefix), reports_(options.Files.size()) {
    if (options.Mode == ToolMode::kCompress && options.Level != Verbosity::kQuiet &&
        IsTerminal(StandardStream::kError)) {
      meter_.emplace(reporter_);
    }
  }

  Outcome Run() {
    RunBatch(
        options_.Files.size(), ThreadCount(options_), ThreadCount(options_),
        [&](size_t i) { reports_[i] = Work(i); }, [&](size_t i) { Emit(i); });
    if (listed_files_ > 1) {
      WriteData(options_.Files.back(),
                ListTotals(listed_decompressed_, listed_compressed_, listed_files_));
    }
    return worst_;
  }

 private:
  FileReport Work(size_t i) {
    const std::string& input = options_.Files[i];
    switch (options_.Mode) {
      case ToolMode::kCompress: {
        CompressSetup setup;
        setup.Prefix = prefix_;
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
        return DecodeOne(options_, input);
      case ToolMode::kList:
        return ListOne(options_, input);
    }
    return {};
  }

  void Emit(size_t i) {
    FileReport report = std::move(*reports_[i]);
    reports_[i].reset();
    const std::string& input = options_.Files[i];
    if (report.Listed) {
      if (listed_files_ == 0) WriteData(input, ListHeading(), &report);
      WriteData(input, ListRow(*report.Listed, DisplayName(input)), &report);
      ++listed_files_;
      listed_decompressed_ += report.Listed->Header.DecompressedSize;
      listed_compressed_ += report.Listed->FileSize;
    }
    if (!report.Data.empty()) {
      WriteData(
          input,
          std::string_view(reinterpret_cast<const char*>(report.Data.data()), report.Data.size()),
          &report);
    }
    for (const std::string& line : report.Lines) reporter_.WriteLine(line);
    worst_ = std::max(worst_, report.Result);
  }

  // Standard output, for the file `input`; a refused write is that file's
  // error (or the run's, for the totals row).
  void WriteData(const std::string& input, std::string_view data, FileReport* report = nullptr) {
    try {
      WriteStandardOutput(data);
    } catch (const Exception& error) {
      if (report != nullptr) {
        AddError(*report, input, FailureText(error));
      } else {
        reporter_.WriteLine(std::string(kToolName) + ": " + FailureText(error));
        worst_ = Outcome::kError;
      }
    }
  }

  const CliOptions& options_;
  const std::optional<std::array<uint8_t, kPrefixSize>> prefix_;
  std::vector<std::optional<FileReport>> reports_;
  StderrReporter reporter_;
  std::optional<ProgressMeter> meter_;
  Outcome worst_ = Outcome::kSuccess;
  size_t listed_files_ = 0;
  uint64_t listed_decompressed_ = 0;
  uint64_t listed_compressed_ = 0;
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
      WriteStandardOutput(std::string(kToolName) + " " VORTANIX_VERSION "\n");
      return 0;
    }
    std::optional<std::array<uint8_t, kPrefixSize>> prefix;
    if (options.Mode == ToolMode::kCompress && options.PrefixPath) {
      prefix = LoadPrefix(*options.PrefixPath);
    }
    CheckTerminals(options);
    BatchRun run(options, prefix);
    return ExitStatus(run.Run());
  } catch (const Exception& error) {
    return Report(error.Message(), false);
  } catch (const std::exception& error) {
    return Report(error.what(), false);
  }
}

}  // namespace vortanix
