// The interrupt clean-up in a child process, at points that the child itself
// announces through a pipe, so that no point depends on timing: a registered
// temporary goes, a released one stays, a signal that arrives inside a naming
// window waits for its end, and the process ends by the signal it got.
#include "platform/interrupts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/atomic_save.h"
#include "support/work_dir.h"

namespace vortanix {
namespace {

namespace fs = std::filesystem;

class InterruptsTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs `body` in a child with the clean-up installed; the child writes a
  // byte to `ready` at its point, and this process then sends `signal`.
  // Returns the status of the child.
  int RunAndInterrupt(int signal, const std::function<void(int ready)>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      InstallInterruptCleanup();
      body(fds[1]);
      std::_Exit(0);
    }
    ::close(fds[1]);
    char byte;
    const ssize_t got = ::read(fds[0], &byte, 1);
    ::close(fds[0]);
    if (got == 1) ::kill(child, signal);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  cli::WorkDir work_;
  fs::path dir_ = work_.Path();
};

void Touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

void Announce(int ready) {
  (void)!::write(ready, "x", 1);
}

TEST_F(InterruptsTest, RegisteredTemporariesGoAndTheProcessEndsByTheSignal) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string temporary = Path("temporary");
    const std::string kept = Path("kept");
    const int status = RunAndInterrupt(signal, [&](int ready) {
      RegisteredTemporary registered;
      registered.Register(temporary.c_str());
      Touch(temporary);
      RegisteredTemporary released;
      released.Register(kept.c_str());
      Touch(kept);
      released.Release();
      Announce(ready);
      for (;;) ::pause();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(kept)) << "a released name is no longer the clean-up's";
    fs::remove(kept);
  }
}

// The signal comes while the child is inside a window, with a temporary that
// is only registered later in that window: the clean-up waits for the window
// and still finds it.
TEST_F(InterruptsTest, ASignalInsideANamingWindowWaitsForItsEnd) {
  const std::string temporary = Path("late");
  const std::string marker = Path("window-closed");
  const int status = RunAndInterrupt(SIGTERM, [&](int ready) {
    RegisteredTemporary registered;
    {
      const NamingWindow window;
      Announce(ready);
      // Long enough for the signal to be sent; it stays pending meanwhile.
      ::usleep(200000);
      registered.Register(temporary.c_str());
      Touch(temporary);
      Touch(marker);
    }
    for (;;) ::pause();
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(fs::exists(marker)) << "the window ran to its end";
  EXPECT_FALSE(fs::exists(temporary));
}

// An output being saved when the signal comes has no name yet: nothing of it
// is left, and the file it would replace keeps its content.
TEST_F(InterruptsTest, AnOutputBeingWrittenLeavesNothing) {
  const std::string output = Path("out.bin");
  {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "old", 3), 3);
    ::close(fd);
  }
  // 64 MiB go out in steps of 1 MiB, so the signal mostly comes while they
  // are written; if the save is done first, the new content is whole.
  const int status = RunAndInterrupt(SIGINT, [&](int ready) {
    std::string data(64 << 20, 'n');
    Announce(ready);
    SaveFile(output, reinterpret_cast<const uint8_t*>(data.data()), data.size());
  });
  ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename(), "out.bin");
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
  const auto size = fs::file_size(output);
  EXPECT_TRUE(size == 3 || size == (64u << 20)) << "old content or the whole new one: " << size;
}

}  // namespace
}  // namespace vortanix
