// The per-file work of `vortanix` without -d, -t or -l: the smallest
// Vortanix file for each input, with the widths and prefix of the options.
#ifndef VORTANIX_VORTANIX_COMPRESS_TASK_H_
#define VORTANIX_VORTANIX_COMPRESS_TASK_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "encoder/encoder.h"
#include "vortanix/cli_options.h"
#include "vortanix/file_report.h"

namespace vortanix {

inline constexpr std::string_view kEmptyInputWarning =
    "empty input is stored as one match that overruns at once; vortanix-dec shows its line "
    "\"r0=0; r3=1\" for this file";

// Inputs larger than this get a progress indication, where one is wanted.
inline constexpr uint64_t kProgressThreshold = uint64_t{1} << 20;

struct CompressSetup {
  std::optional<std::array<uint8_t, 32>> Prefix;
  SpareHeaderBytes Spare;  // header bytes 8, 14 and 15 (from --like)
  // Called with the bytes done and the total while a large input is packed;
  // empty for no progress indication.
  std::function<void(uint64_t done, uint64_t total)> Progress;
  // Threads for each file (0: one per core).
  unsigned Threads = 0;
};

// Compresses `input` to the target that the options give. A name ending in
// ".vtx" is left as it is, with a warning, unless -f or an explicit output;
// a file larger than --max-size is not written, and fails.
FileReport CompressOne(const CliOptions& options, const std::string& input,
                       const CompressSetup& setup);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_COMPRESS_TASK_H_
