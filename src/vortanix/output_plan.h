// The outputs of a whole batch, worked out before any work starts, so that
// no input of a run can lose another's data: two inputs whose outputs would
// be one file, one input given twice, and (with -f) an output that would
// replace another input of the run are found here, whatever the order in
// which the threads would reach them.
//
// Paths are compared as resolved: absolute, with the existing part of their
// directory resolved by the system (symbolic links, "." and ".."), the rest
// normalised as text and the last component kept as it stands, since a link
// there is replaced, not followed. Where the files exist, their device and
// inode are compared as well (another spelling of a name on a file system
// that ignores case).
//
// Which input fails:
// - the later of two that are one file, or whose outputs are one file (the
//   earlier goes on);
// - with -f, an input whose output would replace another input, in either
//   order: the other input is then still read as it was, and nothing of it
//   is lost. A --scan input writes FILE.<offset> for offsets known only
//   while scanning, so any other input named FILE.<digits> counts.
// Without -f an existing output is never replaced, so inputs in the way of
// outputs need no plan: that output's task refuses it as always.
#ifndef VORTANIX_VORTANIX_OUTPUT_PLAN_H_
#define VORTANIX_VORTANIX_OUTPUT_PLAN_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vortanix/cli_options.h"

namespace vortanix {

// Resolves paths as the plan compares them. Directories are resolved once
// each, however many paths of a tree lie in them, and the current directory
// is asked for once.
class PathResolver {
 public:
  std::string Resolve(std::string_view path);

 private:
  const std::string& ResolveDirectory(const std::string& absolute);
  std::string current_;  // the current directory, "/"-terminated, once asked
  std::unordered_map<std::string, std::string> directories_;
};

// One entry for each of options.Files, in the same order: none when the
// input may be processed, else why it is not (the text of its error line).
// Nothing fails where no file is written (-c, standard input, -t, -l).
std::vector<std::optional<std::string>> PlanOutputs(const CliOptions& options);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_OUTPUT_PLAN_H_
