#include "platform/interrupts.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace vortanix {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

// One named temporary. Slots are made outside every window and never freed,
// so the handler walks a list that holds still; inside a window only the
// flags and the path bytes change, and nothing is allocated there (the
// handler may have interrupted the allocator on another thread).
struct InterruptSlot {
  std::atomic<bool> Claimed{false};
  std::atomic<bool> Armed{false};
  char Path[PATH_MAX] = {};
  InterruptSlot* Next = nullptr;
};

namespace {

std::atomic<InterruptSlot*> g_slots{nullptr};
std::atomic<int> g_open_windows{0};
std::atomic<bool> g_ending{false};
std::atomic<bool> g_progress_shown{false};
thread_local int t_window_depth = 0;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<InterruptSlot*>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

sigset_t InterruptSet() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal : kInterrupts) ::sigaddset(&set, signal);
  return set;
}

// Only async-signal-safe calls: the handler runs this.
void CleanUp() {
  g_ending.store(true);
  // A window is a few system calls long; a thread inside one cannot be held
  // up by this thread, since nothing in a window takes a lock.
  while (g_open_windows.load() != 0) {
  }
  if (g_progress_shown.load()) {
    constexpr char kWipe[] = "\r\x1b[K";
    (void)!::write(STDERR_FILENO, kWipe, sizeof(kWipe) - 1);
  }
  for (InterruptSlot* slot = g_slots.load(); slot != nullptr; slot = slot->Next) {
    if (slot->Armed.load()) ::unlink(slot->Path);
  }
}

[[noreturn]] void DieBy(int signal) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // Not reached: the default action of each of these signals ends the process.
  ::_exit(128 + signal);
}

extern "C" void OnInterrupt(int signal) {
  CleanUp();
  DieBy(signal);
}

InterruptSlot* ClaimSlot() {
  for (InterruptSlot* slot = g_slots.load(); slot != nullptr; slot = slot->Next) {
    bool expected = false;
    if (slot->Claimed.compare_exchange_strong(expected, true)) return slot;
  }
  InterruptSlot* const fresh = new InterruptSlot;
  fresh->Claimed.store(true);
  fresh->Next = g_slots.load();
  while (!g_slots.compare_exchange_weak(fresh->Next, fresh)) {
  }
  return fresh;
}

}  // namespace

void InstallInterruptCleanup() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  action.sa_mask = InterruptSet();
  action.sa_flags = SA_RESTART;
  for (const int signal : kInterrupts) {
    struct sigaction old = {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

NamingWindow::NamingWindow() {
  if (t_window_depth++ > 0) return;
  const sigset_t set = InterruptSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
  g_open_windows.fetch_add(1);
  if (g_ending.load()) {
    // The clean-up has looked or is about to: change nothing, and let the
    // signal that started it end the process.
    g_open_windows.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    for (;;) ::pause();
  }
}

NamingWindow::~NamingWindow() {
  if (--t_window_depth > 0) return;
  g_open_windows.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

RegisteredTemporary::RegisteredTemporary() : slot_(ClaimSlot()) {}

RegisteredTemporary::~RegisteredTemporary() {
  Release();
  slot_->Claimed.store(false);
}

void RegisteredTemporary::Register(const char* path) {
  const NamingWindow window;
  slot_->Armed.store(false);
  std::strncpy(slot_->Path, path, sizeof(slot_->Path) - 1);
  slot_->Armed.store(true);
}

void RegisteredTemporary::Release() {
  if (!slot_->Armed.load()) return;
  const NamingWindow window;
  slot_->Armed.store(false);
}

void EndBySignal(int signal) {
  CleanUp();
  DieBy(signal);
}

void SetProgressLineShown(bool shown) {
  g_progress_shown.store(shown);
}

}  // namespace vortanix
