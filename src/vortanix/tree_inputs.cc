/*
 * Walks the FILEs in order, passing plain files and the standard stream through and splicing in
 * each tree's listing where its directory stood, filtered by name when decoding without a scan.
 */
#include "vortanix/tree_inputs.h"

#include <utility>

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
    // Every file of one tree shares this single held root, which stays open while any TreePlace
    // still refers to it.
    const auto root = std::make_shared<const HeldDirectory>(std::move(listing.Root));
    for (size_t i = 0; i < listing.Files.size(); ++i) {
      std::string& found = listing.Files[i];
      if (only_compressed && !HasCompressedSuffix(found)) continue;
      // A file named twice (a tree given twice) keeps the first place.
      inputs.Places.emplace(found, TreePlace{root, std::move(listing.Below[i])});
      inputs.Files.push_back(std::move(found));
    }
    for (TreeFailure& failure : listing.Failures) inputs.Failures.push_back(std::move(failure));
  }
  return inputs;
}

}  // namespace vortanix
