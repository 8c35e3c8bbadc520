/*
 * Builds the report of one file, which a batch later writes out in input order. Each helper
 * appends a finished "vortanix: NAME: TEXT" line and raises the outcome, and ExitStatus maps that
 * outcome to the process status. An outcome only rises, so a later warning never hides an error.
 */
#include "vortanix/file_report.h"

#include "platform/path_text.h"
#include "platform/system_reason.h"

namespace vortanix {

int ExitStatus(Outcome outcome) {
  switch (outcome) {
    case Outcome::kSuccess:
      return 0;
    case Outcome::kWarning:
      return 2;
    case Outcome::kError:
      return 1;
  }
  // Reached only for a value outside the three enumerators, which is then taken as an error.
  return 1;
}

std::string FailureText(const Exception& error) {
  const int reason = ReasonOf(error);
  // A reason of 0 means the system gave none, so the message stands alone.
  if (reason == 0) return error.Message();
  return error.Message() + " (" + SystemErrorText(reason) + ")";
}

std::string OutOfMemoryText(const FileReport& report) {
  return report.MemoryNeeded == 0 ? EOutOfMemory().Message()
                                  : EOutOfMemory(report.MemoryNeeded).Message();
}

std::string DisplayName(std::string_view input) {
  return input == kStandardStream ? "(stdin)" : std::string(input);
}

std::string MessageLine(std::string_view input, std::string_view text) {
  return std::string(kToolName) + ": " + DisplayName(input) + ": " + std::string(text);
}

void AddError(FileReport& report, std::string_view input, std::string_view text) {
  report.Result = Outcome::kError;
  report.Lines.push_back(MessageLine(input, text));
}

void AddWarning(FileReport& report, const CliOptions& options, std::string_view input,
                std::string_view text) {
  // Raises the outcome but never lowers it, so an error stays an error. With -q the line is
  // dropped, yet the status still becomes 2.
  if (report.Result < Outcome::kWarning) report.Result = Outcome::kWarning;
  if (options.Level != Verbosity::kQuiet) {
    report.Lines.push_back(MessageLine(input, "warning: " + std::string(text)));
  }
}

void AddVerbose(FileReport& report, const CliOptions& options, std::string_view input,
                std::string_view text) {
  if (options.Level == Verbosity::kVerbose) report.Lines.push_back(MessageLine(input, text));
}

}  // namespace vortanix
