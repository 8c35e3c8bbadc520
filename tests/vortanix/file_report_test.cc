#include "vortanix/file_report.h"

#include "platform/system_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

namespace vortanix {
namespace {

CliOptions WithLevel(Verbosity level) {
  CliOptions options;
  options.Level = level;
  return options;
}

// A file's outcome is the heaviest of what happened to it; -q hides warnings
// and nothing else, and -v adds its lines.
TEST(FileReportTest, KeepsTheHeaviestOutcomeAndTheLinesTheLevelShows) {
  struct Case {
    const char* Name;
    Verbosity Level;
    const char* Steps;  // e: an error, w: a warning, v: a verbose line
    Outcome Result;
    std::vector<std::string> Lines;
  };
  const std::vector<Case> cases = {
      {"Nothing", Verbosity::kNormal, "", Outcome::kSuccess, {}},
      {"Warning", Verbosity::kNormal, "w", Outcome::kWarning, {"vortanix: in: warning: w"}},
      {"QuietWarning", Verbosity::kQuiet, "w", Outcome::kWarning, {}},
      {"WarningAfterAnError",
       Verbosity::kNormal,
       "ew",
       Outcome::kError,
       {"vortanix: in: e", "vortanix: in: warning: w"}},
      {"QuietErrorStays", Verbosity::kQuiet, "we", Outcome::kError, {"vortanix: in: e"}},
      {"VerboseOnlyWithV", Verbosity::kNormal, "v", Outcome::kSuccess, {}},
      {"Verbose",
       Verbosity::kVerbose,
       "wv",
       Outcome::kWarning,
       {"vortanix: in: warning: w", "vortanix: in: v"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const CliOptions options = WithLevel(c.Level);
    FileReport report;
    for (const char* step = c.Steps; *step != '\0'; ++step) {
      const std::string text(1, *step);
      if (*step == 'e') AddError(report, "in", text);
      if (*step == 'w') AddWarning(report, options, "in", text);
      if (*step == 'v') AddVerbose(report, options, "in", text);
    }
    EXPECT_EQ(report.Result, c.Result);
    EXPECT_EQ(report.Lines, c.Lines);
  }
  EXPECT_EQ(MessageLine("-", "text"), "vortanix: (stdin): text");
}

// Whatever the work raised becomes the file's error line; what it reported
// before stays.
TEST(FileReportTest, RunGuardedTurnsFailuresIntoErrorLines) {
  const CliOptions options = WithLevel(Verbosity::kNormal);
  const FileReport read_error = RunGuarded("in", [&](FileReport& report) {
    AddWarning(report, options, "in", "first");
    throw EReadError();
  });
  EXPECT_EQ(read_error.Result, Outcome::kError);
  EXPECT_EQ(read_error.Lines,
            (std::vector<std::string>{"vortanix: in: warning: first",
                                      "vortanix: in: " + EReadError().Message()}));

  const FileReport no_memory = RunGuarded("-", [](FileReport&) { throw std::bad_alloc(); });
  EXPECT_EQ(no_memory.Result, Outcome::kError);
  EXPECT_EQ(no_memory.Lines,
            (std::vector<std::string>{"vortanix: (stdin): " + EOutOfMemory().Message()}));

  const FileReport fine = RunGuarded("in", [](FileReport&) {});
  EXPECT_EQ(fine.Result, Outcome::kSuccess);
  EXPECT_TRUE(fine.Lines.empty());
}

// Once a task knows what it needs at its peak, running out of memory says
// so, rounded up to whole MiB, whichever way the allocation failed.
TEST(FileReportTest, RunningOutOfMemoryNamesWhatWasNeeded) {
  const uint64_t needed = uint64_t{16777215} * 12;
  const std::string text = EOutOfMemory().Message() + " (needed about 192 MiB)";
  const FileReport thrown = RunGuarded("big", [&](FileReport& report) {
    report.MemoryNeeded = needed;
    throw EOutOfMemory();
  });
  EXPECT_EQ(thrown.Lines, (std::vector<std::string>{"vortanix: big: " + text}));
  const FileReport refused = RunGuarded("big", [&](FileReport& report) {
    report.MemoryNeeded = needed;
    throw std::bad_alloc();
  });
  EXPECT_EQ(refused.Lines, thrown.Lines);
  // A decode failure passed on by its kind, not by its class, says so too.
  const FileReport decoding = RunGuarded("big", [&](FileReport& report) {
    report.MemoryNeeded = needed;
    ThrowFailure(DecodeFailure{ErrorKind::kOutOfMemory, EOutOfMemory().Message()});
  });
  EXPECT_EQ(decoding.Lines, thrown.Lines);
  EXPECT_EQ(EOutOfMemory(1).Message(), EOutOfMemory().Message() + " (needed about 1 MiB)");
  EXPECT_EQ(EOutOfMemory(uint64_t{1} << 20).Message(),
            EOutOfMemory().Message() + " (needed about 1 MiB)");
}

// Where the system gave a reason, it follows the text in its own words;
// the text itself stays vortanix-dec's.
TEST(FileReportTest, FailuresCarryTheSystemsReason) {
  const FileReport full =
      RunGuarded("out", [](FileReport&) { throw BecauseOf<EWriteError>(ENOSPC); });
  EXPECT_EQ(full.Lines, (std::vector<std::string>{"vortanix: out: " + EWriteError().Message() +
                                                  " (No space left on device)"}));
  EXPECT_EQ(FailureText(BecauseOf<EReadError>(EIO)),
            EReadError().Message() + " (Input/output error)");
  EXPECT_EQ(FailureText(EWriteError()), EWriteError().Message()) << "no reason, nothing added";
}

}  // namespace
}  // namespace vortanix
