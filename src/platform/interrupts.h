// What an interrupted run leaves behind: nothing.
//
// SIGINT, SIGTERM and SIGHUP end the process by the same signal (status
// 128 + N in the shell), after removing every named temporary file that is
// still registered. Outputs are written to files without a name until they
// are complete, so that is all that could be left; where the file system has
// no unnamed files, the temporary file has a name and is registered here for
// as long as it has one.
//
// The moments in which a name appears, moves or goes (creating a temporary,
// linking the unnamed file, the rename over an old file) run inside a
// NamingWindow: the three signals are blocked in that thread, and a handler
// running on another thread waits until every window is closed before it
// removes anything. So a temporary is never made after the clean-up has
// looked, and a finished rename is never undone.
#ifndef VORTANIX_PLATFORM_INTERRUPTS_H_
#define VORTANIX_PLATFORM_INTERRUPTS_H_

#include <csignal>

namespace vortanix {

// Installs the handler for the three signals; a signal that the process
// inherited as ignored stays ignored, as a shell's background job expects.
void InstallInterruptCleanup();

// Blocks the three signals in this thread while it lives. A thread that opens
// a window after the clean-up has begun waits there for the end of the
// process, so that it changes nothing more.
class NamingWindow {
 public:
  NamingWindow();
  ~NamingWindow();
  NamingWindow(const NamingWindow&) = delete;
  NamingWindow& operator=(const NamingWindow&) = delete;

 private:
  sigset_t saved_;
};

struct InterruptSlot;

// A named temporary file that the clean-up removes. Make the object outside
// every window (it may allocate); Register before the call that creates the
// name and Release after the call that consumes it, each inside the same
// window as that call. A registered name that does not exist (yet, or any
// more) costs the clean-up one failed unlink.
class RegisteredTemporary {
 public:
  RegisteredTemporary();
  ~RegisteredTemporary();  // releases; removing the file is the owner's job
  RegisteredTemporary(const RegisteredTemporary&) = delete;
  RegisteredTemporary& operator=(const RegisteredTemporary&) = delete;

  // `path` must be shorter than PATH_MAX; nothing here allocates.
  void Register(const char* path);
  void Release();

 private:
  InterruptSlot* slot_;
};

// Ends the process by `signal` at once, after the same clean-up as an
// interrupt: for a reader of standard output that has gone (SIGPIPE), as a
// pipeline expects. Not to be called inside a NamingWindow.
[[noreturn]] void EndBySignal(int signal);

// Whether standard error shows an unfinished progress line, which the
// clean-up then wipes so that the shell's prompt starts on a clean line.
void SetProgressLineShown(bool shown);

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_INTERRUPTS_H_
