// The inputs of `vortanix -r`: each directory among the FILEs stands for the
// regular files below it.
#ifndef VORTANIX_VORTANIX_TREE_INPUTS_H_
#define VORTANIX_VORTANIX_TREE_INPUTS_H_

#include <string>
#include <vector>

#include "platform/directory_tree.h"
#include "vortanix/cli_options.h"

namespace vortanix {

struct TreeInputs {
  std::vector<std::string> Files;     // in the order given, each tree in its place
  std::vector<TreeFailure> Failures;  // directories that could not be read
};

// Replaces each directory among options.Files by the regular files below it,
// symbolic links not followed. Decoding (-d, -t, -l) takes only names that
// end in ".vtx", except with --scan, which looks inside any file; compressing
// takes every file (and passes over .vtx names itself). Other FILEs stay as
// they are.
TreeInputs ExpandTrees(const CliOptions& options);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_TREE_INPUTS_H_
