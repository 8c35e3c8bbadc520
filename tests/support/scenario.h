// One run of the tool on prepared files, and the checks of what it must print,
// return and leave behind. Shared by the tables of the CLI tests.
#ifndef VORTANIX_TESTS_SUPPORT_SCENARIO_H_
#define VORTANIX_TESTS_SUPPORT_SCENARIO_H_

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/run_tool.h"
#include "support/work_dir.h"

namespace vortanix::cli {

// "{cwd}" in arguments and expected lines stands for the work directory.
std::string InDir(std::string_view text, const WorkDir& dir);

// Success when `line` is `pattern` with "{cwd}" for the work directory and
// "{#}" for a decimal number with a fraction ("0.004", "12.50"), for lines
// that carry a time or a ratio.
::testing::AssertionResult LineMatches(std::string_view line, std::string_view pattern,
                                       const WorkDir& dir);

struct Expected {
  Expected(std::vector<std::string> lines, int status, Tree outputs = {})
      : Lines(std::move(lines)), Status(status), Outputs(std::move(outputs)) {}

  std::vector<std::string> Lines;  // standard output after the banner and the rule
  int Status;
  Tree Outputs;  // files written or replaced; every other file stays as it was
};

// Names the instances of a table by their rows' Name.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& row) {
  return row.param.Name;
}

// Runs the tool in `dir` with `args` ("{cwd}" substituted) and `options` for
// everything else.
RunResult RunIn(const WorkDir& dir, const std::vector<std::string>& args, RunOptions options = {});

// Ended by itself with `status`, not by a signal or the timeout.
::testing::AssertionResult EndedWith(const RunResult& result, int status);

// Checks the exit status, standard output byte for byte, an empty standard
// error, and that the directory holds `before` changed by exactly the
// expected outputs.
void ExpectRun(const RunResult& result, const Expected& expected, const WorkDir& dir,
               const Tree& before);

// Checks the last-resort report: one line on standard error that names the
// tool and carries `message`.
void ExpectReport(const RunResult& result, std::string_view message);

// A regular file given to the child as its standard input; the shared file
// offset shows afterwards how much of it the child consumed.
class InputFile {
 public:
  explicit InputFile(std::string_view bytes);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int Fd() const { return fd_; }
  off_t Consumed() const;

 private:
  int fd_;
};

}  // namespace vortanix::cli

#endif  // VORTANIX_TESTS_SUPPORT_SCENARIO_H_
