/*
 * Runs the tool in a WorkDir and checks its results. InDir replaces "{cwd}" with the directory
 * path; RunIn applies it to arguments, and ExpectRun and LineMatches apply it to expected text,
 * with LineMatches also taking "{#}" as a number through TakeNumber. EndedWith, ExpectRun and
 * ExpectReport judge one RunResult. InputFile gives the child a file in memory as Input::kFile.
 */
#include "support/scenario.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/tool_texts.h"

namespace vortanix::cli {

std::string InDir(std::string_view text, const WorkDir& dir) {
  constexpr std::string_view kPlaceholder = "{cwd}";
  std::string result;
  for (size_t at = 0;;) {
    const size_t found = text.find(kPlaceholder, at);
    // When no placeholder is left, found is npos and substr takes the rest; "{cwd}/a" in "/tmp/x"
    // gives "/tmp/x/a".
    result += text.substr(at, found - at);
    if (found == std::string_view::npos) return result;
    result += dir.Path();
    at = found + kPlaceholder.size();
  }
}

RunResult RunIn(const WorkDir& dir, const std::vector<std::string>& args, RunOptions options) {
  options.WorkDir = dir.Path();
  options.Args.clear();
  // Args in `options` are replaced by `args`, never merged with them.
  for (const std::string& arg : args) options.Args.push_back(InDir(arg, dir));
  return RunTool(options);
}

namespace {

// Takes a decimal number with a fraction off the front of `text`, with all
// the digits it can.
bool TakeNumber(std::string_view& text) {
  const auto digits = [&](size_t from) {
    size_t at = from;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - from;
  };
  const size_t whole = digits(0);
  // A number needs a digit, a '.' and another digit: "12.50" is taken whole, while "12", ".5" and
  // "12." fail. From "0.004s" it takes "0.004" and leaves "s".
  if (whole == 0 || whole == text.size() || text[whole] != '.') return false;
  const size_t fraction = digits(whole + 1);
  if (fraction == 0) return false;
  text.remove_prefix(whole + 1 + fraction);
  return true;
}

}  // namespace

::testing::AssertionResult LineMatches(std::string_view line, std::string_view pattern,
                                       const WorkDir& dir) {
  constexpr std::string_view kNumber = "{#}";
  const std::string text = InDir(pattern, dir);
  std::string_view want = text;
  std::string_view rest = line;
  for (;;) {
    // "took {#} s" against "took 0.004 s": the literal "took " is removed, TakeNumber eats
    // "0.004", and the final literal " s" leaves rest empty, a match.
    const size_t found = want.find(kNumber);
    const std::string_view literal = want.substr(0, found);
    if (!rest.starts_with(literal)) break;
    rest.remove_prefix(literal.size());
    if (found == std::string_view::npos) {
      if (rest.empty()) return ::testing::AssertionSuccess();
      break;
    }
    // No backtracking: a number takes all its digits, so a pattern with a digit right after "{#}"
    // never matches.
    if (!TakeNumber(rest)) break;
    want.remove_prefix(found + kNumber.size());
  }
  return ::testing::AssertionFailure() << "'" << line << "' is not '" << text << "'";
}

::testing::AssertionResult EndedWith(const RunResult& result, int status) {
  if (!result.TimedOut && result.Exited && result.ExitStatus == status) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "expected exit status " << status << ", but it " << Describe(result);
}

void ExpectRun(const RunResult& result, const Expected& expected, const WorkDir& dir,
               const Tree& before) {
  EXPECT_TRUE(EndedWith(result, expected.Status));
  std::vector<std::string> lines;
  for (const std::string& line : expected.Lines) lines.push_back(InDir(line, dir));
  EXPECT_EQ(result.Stdout, Screen(lines)) << Describe(result);
  EXPECT_EQ(result.Stderr, "") << Describe(result);
  Tree want = before;
  // Expected outputs add or replace entries by name on the earlier snapshot; any other change in
  // the directory makes SameTree fail.
  for (const auto& [name, entry] : expected.Outputs) want[name] = entry;
  EXPECT_TRUE(SameTree(want, dir.Snapshot()));
}

void ExpectReport(const RunResult& result, std::string_view message) {
  const std::string& report = result.Stderr;
  // The only newline must be the last byte, so an empty report and one of two lines both fail.
  EXPECT_TRUE(report.ends_with("\n") && report.find('\n') == report.size() - 1)
      << "not one line on standard error: " << Describe(result);
  EXPECT_TRUE(report.find("vortanix-dec") != std::string::npos)
      << "the report does not name the tool: " << Describe(result);
  EXPECT_TRUE(report.find(message) != std::string::npos)
      << "the report lacks \"" << message << "\": " << Describe(result);
}

// A memfd is a regular file in memory; after dup2 in the child both sides share one file offset,
// which Consumed reads.
InputFile::InputFile(std::string_view bytes) : fd_(::memfd_create("stdin", MFD_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
  // Kept off descriptors 0 to 2, which the child's own set-up reuses.
  if (fd_ <= 2) {
    const int moved = ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
    ::close(fd_);
    fd_ = moved;
  }
  // The offset goes back to 0 so the child reads from the first byte.
  if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::lseek(fd_, 0, SEEK_SET) != 0) {
    throw std::runtime_error("cannot fill the standard input file");
  }
}

InputFile::~InputFile() {
  ::close(fd_);
}

off_t InputFile::Consumed() const {
  // The offset the child left behind, or -1 if lseek fails.
  return ::lseek(fd_, 0, SEEK_CUR);
}

}  // namespace vortanix::cli
