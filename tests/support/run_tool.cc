/*
 * Starts the tool as a child process with chosen standard descriptors, limits and a deadline, then
 * gathers its output and how it ended. The ToolProcess constructor builds argv and makes a pipe or
 * opens a device for each of descriptors 0 to 2, then forks; the child rewires its descriptors in
 * StartInChild and execs. The parent closes the child's ends and, for Input::kBytes, feeds and
 * closes standard input. Collect moves bytes from the stdout and stderr pipes into result_, and
 * Reap fills result_ from wait4 once. Finish alternates the two until the child is reaped and both
 * pipes are at their end, or kills it at the deadline.
 */
#include "support/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

// Passed to execve, so the child gets the test process's environment unchanged.
extern char** environ;

namespace vortanix::cli {
namespace {

// Reads errno when it throws, so it must be called right after the failing call, before anything
// else can change errno.
[[noreturn]] void ThrowSystemError(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Descriptors 0 to 2 of the test process may be closed under CI; the ends of
// our own pipes must never land there, or the child's dup2 calls would clobber
// them.
int AboveStandardDescriptors(int fd) {
  if (fd > 2) return fd;
  // F_DUPFD_CLOEXEC with 3 takes the lowest free descriptor from 3 up and keeps close-on-exec; a
  // pipe end that came back as 0 becomes 3 or higher, and 0 is freed again.
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) ThrowSystemError("fcntl");
  ::close(fd);
  return moved;
}

// Both ends close on exec, so a child started later never holds the pipe of
// another one (which would keep its reader from seeing the end).
void MakePipe(int& read_end, int& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) ThrowSystemError("pipe2");
  // Each end is moved on its own: if 0 and 1 are both closed, pipe2 returns exactly those two, and
  // both must move.
  read_end = AboveStandardDescriptors(fds[0]);
  write_end = AboveStandardDescriptors(fds[1]);
}

int OpenDevice(const char* path, int flags) {
  // Close-on-exec is harmless for the child: dup2 onto 0, 1 or 2 makes a copy without the flag,
  // and only that copy must survive exec.
  const int fd = ::open(path, flags | O_CLOEXEC);
  if (fd < 0) ThrowSystemError(path);
  return AboveStandardDescriptors(fd);
}

// One side of a pseudo-terminal pair whose other side is already closed, the
// state a console is in after a hangup. `keep_leader` picks the side kept.
int TerminalWithoutItsOtherSide(bool keep_leader) {
  // O_NOCTTY keeps the test process from taking this terminal as its controlling terminal.
  const int opened = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) ThrowSystemError("posix_openpt");
  const int leader = AboveStandardDescriptors(opened);
  char name[128];
  if (::grantpt(leader) != 0 || ::unlockpt(leader) != 0 ||
      ::ptsname_r(leader, name, sizeof(name)) != 0) {
    ThrowSystemError("pseudo-terminal");
  }
  // Both sides are open at once before one is closed, so the side that is kept sees its partner
  // gone, as after a hangup.
  const int follower = OpenDevice(name, O_RDWR | O_NOCTTY);
  ::close(keep_leader ? follower : leader);
  return keep_leader ? leader : follower;
}

void CloseIfOpen(int& fd) {
  // Setting -1 makes a second call a no-op, so the destructor after Finish never closes a
  // descriptor number that was reused meanwhile.
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Writing to a child that has already ended must fail with EPIPE, not end
// the test process.
void IgnoreSigpipeHere() {
  // A function-local static, so the disposition is set once per process, on the first ToolProcess.
  static const bool done = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

// Between fork and exec: only async-signal-safe calls.
[[noreturn]] void FailInChild(const char* what) {
  // Only write and _exit here: after fork the child must not allocate or touch stdio locks. Status
  // 127 marks a failure of the runner itself; sizeof minus 1 leaves out the terminating NUL.
  const char prefix[] = "cli test runner: cannot ";
  ssize_t ignored = ::write(2, prefix, sizeof(prefix) - 1);
  ignored = ::write(2, what, std::strlen(what));
  ignored = ::write(2, "\n", 1);
  (void)ignored;
  ::_exit(127);
}

void SetLimitInChild(int resource, const std::optional<rlim_t>& limit) {
  if (!limit) return;
  // Soft and hard limits are equal, so the tool cannot raise the limit again.
  const struct rlimit value = {*limit, *limit};
  if (::setrlimit(resource, &value) != 0) FailInChild("setrlimit");
}

struct ChildSetup {
  int StdinFd;   // -1: descriptor 0 closed
  int StdoutFd;  // -1: descriptor 1 closed
  int StderrFd;
  const char* WorkDir;
  const char* Executable;
  char** Argv;
  const RunOptions* Options;
};

[[noreturn]] void StartInChild(const ChildSetup& setup) {
  // An ignored disposition and the signal mask both survive execve; the parent ignores SIGPIPE, so
  // without this the tool would inherit the ignore.
  struct sigaction defaults = {};
  defaults.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &defaults, nullptr);
  ::sigaction(SIGXFSZ, &defaults, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  // Every source descriptor is above 2, so these cannot clobber each other.
  if (setup.StdinFd >= 0 && ::dup2(setup.StdinFd, 0) < 0) FailInChild("dup2 stdin");
  if (setup.StdoutFd >= 0 && ::dup2(setup.StdoutFd, 1) < 0) FailInChild("dup2 stdout");
  // Standard error always gets a pipe, so it has no -1 case.
  if (::dup2(setup.StderrFd, 2) < 0) FailInChild("dup2 stderr");
  // Closing only after every dup2 leaves a descriptor 0 or 1 inherited from the test process shut,
  // giving the kClosed cases; the source descriptors close themselves at exec.
  if (setup.StdinFd < 0) ::close(0);
  if (setup.StdoutFd < 0) ::close(1);

  // An empty WorkDir leaves the child in the test's own current directory.
  if (setup.WorkDir[0] != '\0' && ::chdir(setup.WorkDir) != 0) FailInChild("chdir");
  if (setup.Options->Umask) ::umask(*setup.Options->Umask);
  SetLimitInChild(RLIMIT_FSIZE, setup.Options->FileSizeLimit);
  SetLimitInChild(RLIMIT_AS, setup.Options->AddressSpaceLimit);
  ::execve(setup.Executable, setup.Argv, environ);
  FailInChild("execve");
}

// Control bytes become visible escapes and each newline starts an indented line, so "a\tb\n" shows
// as a\x09b\n followed by a new line of four spaces.
void AppendEscaped(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n\n    ";
    } else if (u < 0x20 || u == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string Describe(const RunResult& result) {
  std::string text;
  // Checked before the signal, because a timed-out child was killed and so also carries SIGKILL.
  if (result.TimedOut) {
    text = "timed out and was killed";
  } else if (result.Exited) {
    text = "exited with status " + std::to_string(result.ExitStatus);
  } else {
    text =
        "ended by signal " + std::to_string(result.Signal) + " (" + strsignal(result.Signal) + ")";
  }
  text += "\n  stdout: ";
  AppendEscaped(text, result.Stdout);
  text += "\n  stderr: ";
  AppendEscaped(text, result.Stderr);
  return text;
}

ToolProcess::ToolProcess(const RunOptions& options)
    : deadline_(std::chrono::steady_clock::now() + options.Timeout) {
  IgnoreSigpipeHere();

  std::vector<std::string> arguments;
  arguments.push_back(options.Argv0.value_or(options.Executable));
  arguments.insert(arguments.end(), options.Args.begin(), options.Args.end());
  std::vector<char*> argv;
  // argv points into the buffers of `arguments`, which live until the constructor returns; the
  // child has its own copy of them after fork.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int child_stdin = -1;
  int child_stdout = -1;
  int child_stderr = -1;
  switch (options.Stdin) {
    case Input::kBytes:
    case Input::kHeldOpen:
      // The child gets the read end; the test keeps the write end in stdin_fd_.
      MakePipe(child_stdin, stdin_fd_);
      break;
    case Input::kDevNull:
      child_stdin = OpenDevice("/dev/null", O_RDONLY);
      break;
    case Input::kFile:
      // The descriptor belongs to the test, so the parent leaves it open after the fork.
      child_stdin = options.StdinFd;
      break;
    case Input::kClosed:
      break;
    case Input::kTerminalGone:
      child_stdin = TerminalWithoutItsOtherSide(true);
      break;
  }
  switch (options.Stdout) {
    case Output::kCapture:
      MakePipe(stdout_fd_, child_stdout);
      break;
    case Output::kDevFull:
      child_stdout = OpenDevice("/dev/full", O_WRONLY);
      break;
    case Output::kClosed:
      break;
    case Output::kTerminalGone:
      child_stdout = TerminalWithoutItsOtherSide(false);
      break;
    case Output::kReaderGone: {
      // Closed before the fork, so no process ever holds the read end.
      int reader = -1;
      // With the reader closed, each write by the child raises SIGPIPE or fails with EPIPE.
      MakePipe(reader, child_stdout);
      ::close(reader);
      break;
    }
  }
  MakePipe(stderr_fd_, child_stderr);

  const ChildSetup setup = {
      child_stdin, child_stdout, child_stderr, options.WorkDir.c_str(), options.Executable.c_str(),
      argv.data(), &options};
  pid_ = ::fork();
  if (pid_ < 0) ThrowSystemError("fork");
  if (pid_ == 0) StartInChild(setup);

  // The parent must drop its copies of the child's ends: while any writer stays open, Collect
  // never sees end of file.
  if (options.Stdin != Input::kFile && child_stdin >= 0) ::close(child_stdin);
  if (child_stdout >= 0) ::close(child_stdout);
  ::close(child_stderr);
  if (options.Stdin == Input::kBytes) {
    // Sent after the fork, because more bytes than a pipe holds block until the child reads them;
    // if the child has ended, the write fails with EPIPE instead of raising SIGPIPE.
    Send(options.StdinBytes);
    CloseStdin();
  }
}

ToolProcess::~ToolProcess() {
  CloseStdin();
  CloseIfOpen(stdout_fd_);
  CloseIfOpen(stderr_fd_);
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
}

// True once the child has been reaped, now or earlier; without `block` it returns false while the
// child runs.
bool ToolProcess::Reap(bool block) {
  if (reaped_) return true;
  int status = 0;
  struct rusage usage {};
  pid_t got;
  do {
    got = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return false;
  reaped_ = true;
  // On Linux ru_maxrss is in kilobytes.
  result_.MaxResidentKiB = static_cast<long>(usage.ru_maxrss);
  result_.Exited = WIFEXITED(status);
  if (result_.Exited) result_.ExitStatus = WEXITSTATUS(status);
  // A signal leaves ExitStatus at -1; a normal exit leaves Signal at 0.
  if (WIFSIGNALED(status)) result_.Signal = WTERMSIG(status);
  return true;
}

bool ToolProcess::Running() {
  return !Reap(false);
}

void ToolProcess::Send(std::string_view bytes) {
  while (!bytes.empty() && stdin_fd_ >= 0) {
    const ssize_t written = ::write(stdin_fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the child is gone; its result tells the rest
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void ToolProcess::CloseStdin() {
  CloseIfOpen(stdin_fd_);
}

// Waits up to wait_ms for either pipe, then reads at most 64 KiB once from each ready one. End of
// file or an error closes that pipe, and a closed pipe tells Finish and AwaitStdout that its
// output is complete. With both pipes closed, count is 0 and poll only sleeps.
void ToolProcess::Collect(int wait_ms) {
  pollfd fds[2];
  int* owners[2];
  nfds_t count = 0;
  for (int* fd : {&stdout_fd_, &stderr_fd_}) {
    if (*fd < 0) continue;
    fds[count] = {*fd, POLLIN, 0};
    owners[count] = fd;
    ++count;
  }
  if (::poll(count > 0 ? fds : nullptr, count, wait_ms) <= 0) return;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    char buffer[65536];
    const ssize_t got = ::read(fds[i].fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      CloseIfOpen(*owners[i]);
      continue;
    }
    std::string& sink = owners[i] == &stdout_fd_ ? result_.Stdout : result_.Stderr;
    sink.append(buffer, static_cast<size_t>(got));
  }
}

bool ToolProcess::AwaitStdout(std::string_view text, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (result_.Stdout.find(text) != std::string::npos) return true;
    const auto now = std::chrono::steady_clock::now();
    if (stdout_fd_ < 0 || now >= until) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
    // Waits at most 20 ms a round; the +1 rounds up, so with 5 ms left the wait is 6 ms rather
    // than a busy 0.
    Collect(static_cast<int>(std::min<int64_t>(left.count() + 1, 20)));
  }
}

RunResult ToolProcess::Finish() {
  for (;;) {
    Reap(false);
    // Ends only when the child is reaped and both pipes are at end of file; output still held open
    // by another writer keeps this looping until the deadline.
    if (reaped_ && stdout_fd_ < 0 && stderr_fd_ < 0) break;
    const auto now = std::chrono::steady_clock::now();
    // A child that has already ended when the deadline passes is not marked as timed out; only its
    // pipes are drained.
    if (now >= deadline_) {
      if (!reaped_) {
        ::kill(pid_, SIGKILL);
        Reap(true);
        result_.TimedOut = true;
      }
      // What the child wrote before it ended is still in the pipes.
      for (int i = 0; i < 50 && (stdout_fd_ >= 0 || stderr_fd_ >= 0); ++i) Collect(10);
      CloseIfOpen(stdout_fd_);
      CloseIfOpen(stderr_fd_);
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now);
    Collect(static_cast<int>(std::min<int64_t>(left.count() + 1, 20)));
  }
  return result_;
}

RunResult RunTool(const RunOptions& options) {
  // The destructor runs after Finish; the child is reaped by then, so it kills nothing.
  ToolProcess process(options);
  return process.Finish();
}

}  // namespace vortanix::cli
