#include "vortanix/tree_inputs.h"

#include "vortanix/output_names.h"

namespace vortanix {

TreeInputs ExpandTrees(const CliOptions& options) {
  const bool only_compressed = options.Mode != ToolMode::kCompress && !options.Scan;
  TreeInputs inputs;
  for (const std::string& file : options.Files) {
    if (file == kStandardStream || !IsDirectory(file)) {
      inputs.Files.push_back(file);
      continue;
    }
    TreeListing listing = ListRegularFiles(file);
    for (std::string& found : listing.Files) {
      if (!only_compressed || HasCompressedSuffix(found)) inputs.Files.push_back(std::move(found));
    }
    for (TreeFailure& failure : listing.Failures) inputs.Failures.push_back(std::move(failure));
  }
  return inputs;
}

}  // namespace vortanix
