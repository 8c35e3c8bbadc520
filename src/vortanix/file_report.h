// What the work on one file of a batch hands back: its outcome, its lines for
// standard error and its bytes for standard output, to be written in input
// order by whoever runs the batch.
#ifndef VORTANIX_VORTANIX_FILE_REPORT_H_
#define VORTANIX_VORTANIX_FILE_REPORT_H_

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/whole_file.h"
#include "common/errors.h"
#include "vortanix/cli_options.h"

namespace vortanix {

// Ordered by weight: a batch ends with the heaviest outcome of its files.
enum class Outcome { kSuccess = 0, kWarning = 1, kError = 2 };

// The process exit status for an outcome: 0, 2 for a warning, 1 for an error.
int ExitStatus(Outcome outcome);

// What -l shows of one file, or of one stream inside a file.
struct ListedStream {
  uint64_t Offset = 0;  // of the header
  // None for a magic with fewer than 48 bytes behind it.
  std::optional<HeaderFacts> Header;
  // The whole file; for a stream inside one, its extent and the bytes after it.
  uint64_t Compressed = 0;
  uint32_t Extent = 0;
  uint64_t After = 0;
  std::string Outcome;
};

struct FileReport {
  Outcome Result = Outcome::kSuccess;
  std::vector<std::string> Lines;    // for standard error, without line feeds
  std::vector<uint8_t> Data;         // for standard output
  std::vector<ListedStream> Listed;  // rows of the -l table
  // What the work needs at its peak, once known: an out-of-memory failure
  // then names the amount.
  uint64_t MemoryNeeded = 0;
};

// The name that messages use for an input: "(stdin)" for standard input.
std::string DisplayName(std::string_view input);

// "vortanix: NAME: TEXT".
std::string MessageLine(std::string_view input, std::string_view text);

// Adds an error line for `input` and marks the report failed.
void AddError(FileReport& report, std::string_view input, std::string_view text);

// Marks the report as warned and adds the line unless -q was given.
void AddWarning(FileReport& report, const CliOptions& options, std::string_view input,
                std::string_view text);

// Adds a line only with -v.
void AddVerbose(FileReport& report, const CliOptions& options, std::string_view input,
                std::string_view text);

// The message text of a failure, with the system's reason in its own words
// where it gave one: "ストリームへの書き込みエラー (No space left on device)".
std::string FailureText(const Exception& error);

// The text of running out of memory, with the amount the report needed
// where it is known.
std::string OutOfMemoryText(const FileReport& report);

// Runs work(report) for `input` and turns every failure into its error line.
template <typename Work>
FileReport RunGuarded(std::string_view input, Work&& work) {
  FileReport report;
  try {
    work(report);
  } catch (const Exception& error) {
    AddError(
        report, input,
        error.Kind() == ErrorKind::kOutOfMemory ? OutOfMemoryText(report) : FailureText(error));
  } catch (const std::bad_alloc&) {
    AddError(report, input, OutOfMemoryText(report));
  }
  return report;
}

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_FILE_REPORT_H_
