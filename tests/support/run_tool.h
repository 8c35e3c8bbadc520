// Runs the built vortanix-dec as a black box: a child process with an explicit
// standard input, captured standard output and error, optional resource limits
// and a bounded lifetime.
//
// Every child gets a standard input chosen by the test (CI has none), so a
// wait for Enter never reads the terminal of whoever runs the suite. A child
// that outlives its timeout is killed and reported as timed out, so a hang
// fails its test instead of stalling CI. SIGPIPE and SIGXFSZ are reset to
// their defaults in the child, so the tool must ignore them itself.
#ifndef VORTANIX_TESTS_SUPPORT_RUN_TOOL_H_
#define VORTANIX_TESTS_SUPPORT_RUN_TOOL_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vortanix::cli {

// The tool under test, as built next to this suite.
inline constexpr const char* kToolPath = VORTANIX_DEC_PATH;

// What the child finds on descriptor 0.
enum class Input {
  kBytes,         // a pipe holding the given bytes, then closed by the writer
  kDevNull,       // /dev/null: at its end from the start
  kHeldOpen,      // a pipe the test writes to and closes when it chooses
  kClosed,        // descriptor 0 not open at all
  kFile,          // a descriptor of the test's own, shared with the child
  kTerminalGone,  // a pseudo-terminal whose other side is closed: reads fail with EIO
};

// What the child finds on descriptor 1.
enum class Output {
  kCapture,       // a pipe read by the test
  kDevFull,       // /dev/full: every write fails with ENOSPC
  kClosed,        // descriptor 1 not open at all
  kReaderGone,    // a pipe whose read end no process holds
  kTerminalGone,  // a pseudo-terminal whose other side is closed: writes fail with EIO
};

struct RunOptions {
  std::vector<std::string> Args;  // argv[1] and later
  std::string Executable = kToolPath;
  std::optional<std::string> Argv0;  // argv[0]; the executable path by default
  std::string WorkDir;               // the child's current directory
  Input Stdin = Input::kDevNull;
  std::string StdinBytes;  // for Input::kBytes
  int StdinFd = -1;        // for Input::kFile
  Output Stdout = Output::kCapture;
  std::optional<rlim_t> FileSizeLimit;      // RLIMIT_FSIZE in bytes (ulimit -f)
  std::optional<rlim_t> AddressSpaceLimit;  // RLIMIT_AS in bytes (ulimit -v)
  std::optional<mode_t> Umask;
  std::chrono::milliseconds Timeout = std::chrono::seconds(20);
};

struct RunResult {
  std::string Stdout;
  std::string Stderr;
  bool Exited = false;  // ended by exit() rather than by a signal
  int ExitStatus = -1;
  int Signal = 0;
  bool TimedOut = false;
  long MaxResidentKiB = 0;  // the child's peak resident memory
};

// How a run ended, with its output escaped, for failure messages.
std::string Describe(const RunResult& result);

// A started child. The destructor kills a child that is still running and
// reaps it, so no test leaves a process behind.
class ToolProcess {
 public:
  explicit ToolProcess(const RunOptions& options);
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // True while the child has not ended.
  bool Running();

  // Writes to the child's standard input (Input::kHeldOpen only).
  void Send(std::string_view bytes);
  void CloseStdin();

  // Collects standard output until it holds `text`; false if the child ends
  // or `limit` passes first.
  bool AwaitStdout(std::string_view text, std::chrono::milliseconds limit);

  // Waits for the end of the child and of its output, killing it when the
  // timeout of the options passes. Standard input is left as it is.
  RunResult Finish();

 private:
  bool Reap(bool block);
  void Collect(int wait_ms);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  std::chrono::steady_clock::time_point deadline_;
  RunResult result_;
  bool reaped_ = false;
};

// Starts the tool and finishes it. With Input::kHeldOpen the pipe stays open
// for the whole run, so a run that waits for Enter times out.
RunResult RunTool(const RunOptions& options);

}  // namespace vortanix::cli

#endif  // VORTANIX_TESTS_SUPPORT_RUN_TOOL_H_
