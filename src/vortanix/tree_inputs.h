// The inputs of `vortanix -r`: each directory among the FILEs stands for the
// regular files below it.
#ifndef VORTANIX_VORTANIX_TREE_INPUTS_H_
#define VORTANIX_VORTANIX_TREE_INPUTS_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/directory_tree.h"
#include "platform/held_directory.h"
#include "vortanix/cli_options.h"

namespace vortanix {

// Where a file found in a tree lies: the tree's directory, held from the
// listing on, and the path below it, whose components are never taken
// through a symbolic link, so that a tree changed meanwhile cannot send the
// work outside it.
struct TreePlace {
  std::shared_ptr<const HeldDirectory> Root;
  std::string Below;
};
using TreePlaces = std::map<std::string, TreePlace, std::less<>>;

struct TreeInputs {
  std::vector<std::string> Files;     // in the order given, each tree in its place
  std::vector<TreeFailure> Failures;  // directories that could not be read
  TreePlaces Places;                  // for each file found in a tree, by its path
};

// Replaces each directory among options.Files by the regular files below it,
// symbolic links not followed. Decoding (-d, -t, -l) takes only names that
// end in ".vtx", except with --scan, which looks inside any file; compressing
// takes every file (and passes over .vtx names itself). Other FILEs stay as
// they are.
TreeInputs ExpandTrees(const CliOptions& options);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_TREE_INPUTS_H_
