/*
 * Picks where a task's output goes, loads its input from a file or standard input, refuses to
 * overwrite an existing output unless forced, and delivers the result. Output bound for stdout is
 * kept in the FileReport, not written here. The input is removed only after the output is
 * delivered, and each failure to remove it becomes a warning, not an error.
 */
#include "app/task_io.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "app/output_names.h"
#include "app/posix_files.h"

namespace vortanix {
namespace {

bool IsStandardStream(std::string_view input) {
  return input == kStandardStream;
}

// True when both paths name one file, as after `-f -o FILE FILE`: removing
// the input would then remove the output.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  // Device and inode together identify a file; if either stat fails the answer is false, and
  // removal goes ahead.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void RemoveInput(const CliOptions& options, std::string_view input, const OutputTarget& target,
                 FileReport& report) {
  const std::string path(input);
  if (!target.ToStdout && SameFile(path, target.Path)) {
    AddWarning(report, options, input, "not removed, since the output replaced it");
    return;
  }
  // A failed unlink only adds a warning with the system's error text, since the output has already
  // been delivered.
  if (::unlink(path.c_str()) != 0) {
    AddWarning(report, options, input, "could not be removed: " + SystemErrorText(errno));
  }
}

}  // namespace

OutputTarget ChooseOutput(const CliOptions& options, std::string_view input) {
  // An explicit output path comes first; then -c or standard-stream input sends output to stdout;
  // otherwise the name is derived from the input for the current mode.
  if (options.OutputPath) return {false, *options.OutputPath};
  if (options.ToStdout || IsStandardStream(input)) return {true, {}};
  return {false, options.Mode == ToolMode::kCompress ? CompressedName(input) : DecodedName(input)};
}

std::string DisplayName(const OutputTarget& target) {
  return target.ToStdout ? "(stdout)" : target.Path;
}

void LoadInput(std::string_view input, ByteStream& image) {
  if (IsStandardStream(input)) {
    LoadDescriptor(STDIN_FILENO, image);
  } else {
    LoadFile(input, image);
  }
}

void CheckOutputFree(const CliOptions& options, const OutputTarget& target) {
  // Only an existing file path blocks the task; stdout, or the force option, skips the check.
  if (!options.Force && !target.ToStdout && OutputInTheWay(target.Path)) {
    throw EOutputExists(target.Path);
  }
}

void DeliverOutput(const CliOptions& options, std::string_view input, const OutputTarget& target,
                   std::span<const uint8_t> data, FileReport& report) {
  if (target.ToStdout) {
    report.Data.assign(data.begin(), data.end());
  } else {
    SaveFile(target.Path, data.data(), data.size(),
             options.Force ? ExistingOutput::kReplace : ExistingOutput::kRefuse);
  }
  // Standard input has no file to remove, so it is passed over even when removal was asked for.
  if (options.RemoveInput && !IsStandardStream(input)) RemoveInput(options, input, target, report);
}

}  // namespace vortanix
