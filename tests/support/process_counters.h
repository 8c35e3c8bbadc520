// How far a running child has got, from the counters the kernel keeps for
// it: bytes it has read and written through system calls, and the processor
// time it has used. A test that interrupts a child at many points picks the
// points by these, not by sleeping, so they hold under any load.
#ifndef VORTANIX_TESTS_SUPPORT_PROCESS_COUNTERS_H_
#define VORTANIX_TESTS_SUPPORT_PROCESS_COUNTERS_H_

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace vortanix::cli {

struct ProcessCounters {
  uint64_t BytesRead = 0;     // rchar
  uint64_t BytesWritten = 0;  // wchar
  uint64_t CpuTicks = 0;      // user and system time, in clock ticks
};

// Nothing once the process has ended (or was never there).
inline std::optional<ProcessCounters> CountersOf(pid_t pid) {
  ProcessCounters counters;
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream io(base + "/io");
  if (!io) return std::nullopt;
  std::string key;
  uint64_t value = 0;
  bool seen = false;
  while (io >> key >> value) {
    if (key == "rchar:") counters.BytesRead = value;
    if (key == "wchar:") {
      counters.BytesWritten = value;
      seen = true;
    }
  }
  if (!seen) return std::nullopt;
  std::ifstream stat_file(base + "/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
  // Fields after the command name, which may hold blanks and parentheses.
  const size_t end_of_name = stat.rfind(')');
  if (end_of_name == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(end_of_name + 2));
  std::string field;
  uint64_t user = 0;
  uint64_t system = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) user = std::stoull(field);
    if (index == 15) {
      system = std::stoull(field);
      break;
    }
  }
  counters.CpuTicks = user + system;
  return counters;
}

}  // namespace vortanix::cli

#endif  // VORTANIX_TESTS_SUPPORT_PROCESS_COUNTERS_H_
