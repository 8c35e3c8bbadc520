#include "vortanix/output_plan.h"

#include <algorithm>
#include <map>

#include "platform/held_directory.h"
#include "platform/path_identity.h"
#include "platform/path_text.h"
#include "vortanix/file_report.h"
#include "vortanix/output_names.h"
#include "vortanix/task_io.h"

namespace vortanix {
namespace {

std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string Joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// An absolute path as its directory and its last component, trailing "/"
// aside; "/" has no last component.
SplitPath SplitAbsolute(std::string_view absolute) {
  return SplitLast(WithoutTrailingSlashes(absolute));
}

bool NamesADirectory(std::string_view name) {
  return name.empty() || name == "." || name == "..";
}

// The stream outputs of --scan are FILE.<offset>, the offset in decimal as
// std::to_string writes it: the part up to and including that ".", for a
// name that has such an ending.
std::optional<std::string> StreamFamily(const std::string& resolved) {
  const size_t dot = resolved.find_last_of('.');
  if (dot == std::string::npos || dot + 1 == resolved.size()) return std::nullopt;
  const std::string_view digits = std::string_view(resolved).substr(dot + 1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  return resolved.substr(0, dot + 1);
}

// What the plan knows of one input before any work.
struct PlannedInput {
  bool Named = false;  // false for standard input
  std::string Input;   // resolved
  std::optional<FileIdentity> InputIdentity;
  bool WritesFile = false;
  bool Streams = false;    // --scan: Output is the part before the offset
  std::string Output;      // resolved
  std::string OutputName;  // as messages name it
  std::optional<FileIdentity> OutputIdentity;
};

PlannedInput Plan(const CliOptions& options, const std::string& input, PathResolver& resolver) {
  PlannedInput planned;
  if (input == kStandardStream) return planned;
  planned.Named = true;
  planned.Input = resolver.Resolve(input);
  // Only -f replaces files, and only then an output may be an input.
  if (options.Force) planned.InputIdentity = IdentityOf(input, FinalLink::kFollow);
  OutputTarget target;
  try {
    if (options.Scan) {
      target = ChooseStreamOutput(options, input, 0);
    } else if (options.Offset) {
      target = ChooseStreamOutput(options, input, *options.Offset);
    } else {
      target = ChooseOutput(options, input);
    }
  } catch (const EPathRefused&) {
    return planned;  // the task says why
  }
  if (target.ToStdout) return planned;
  planned.WritesFile = true;
  planned.Output = resolver.Resolve(target.Path);
  if (options.Scan) {
    // Every offset gives the same directory: the name at offset 0 without
    // its "0" stands for all of them.
    planned.Streams = true;
    planned.Output.pop_back();
    target.Path.pop_back();
    planned.OutputName = target.Path + "<offset>";
  } else {
    planned.OutputName = target.Path;
    planned.OutputIdentity = IdentityOf(target.Path, FinalLink::kNoFollow);
  }
  return planned;
}

template <typename Key>
using InputsBy = std::map<Key, std::vector<size_t>>;

// The first input under `key` other than `self`.
template <typename Key>
std::optional<size_t> OtherThan(const InputsBy<Key>& inputs, const Key& key, size_t self) {
  const auto found = inputs.find(key);
  if (found == inputs.end()) return std::nullopt;
  for (const size_t index : found->second) {
    if (index != self) return index;
  }
  return std::nullopt;
}

}  // namespace

std::string PathResolver::Resolve(std::string_view path) {
  if (current_.empty()) current_ = AbsolutePath("");
  const std::string absolute =
      path.starts_with('/') ? std::string(path) : current_ + std::string(path);
  const SplitPath last = SplitAbsolute(absolute);
  // A trailing "/" asks for the directory, through a link there too.
  if (NamesADirectory(last.Name) || (absolute.size() > 1 && absolute.back() == '/')) {
    return ResolveDirectory(std::string(WithoutTrailingSlashes(absolute)));
  }
  return Joined(ResolveDirectory(last.Directory), last.Name);
}

const std::string& PathResolver::ResolveDirectory(const std::string& absolute) {
  if (const auto found = directories_.find(absolute); found != directories_.end()) {
    return found->second;
  }
  std::string resolved;
  if (std::optional<std::string> canonical = CanonicalPath(absolute)) {
    resolved = std::move(*canonical);
  } else {
    // A missing directory: its parent resolved, then its own name as text,
    // as making the directories will take it.
    const SplitPath last = SplitAbsolute(absolute);
    resolved = last.Name.empty() ? std::string("/") : ResolveDirectory(last.Directory);
    if (last.Name == "..") {
      resolved = std::string(ParentOf(resolved));
    } else if (!NamesADirectory(last.Name)) {
      resolved = Joined(resolved, last.Name);
    }
  }
  return directories_.emplace(absolute, std::move(resolved)).first->second;
}

std::vector<std::optional<std::string>> PlanOutputs(const CliOptions& options) {
  const size_t count = options.Files.size();
  std::vector<std::optional<std::string>> refusals(count);
  const bool writes_files =
      (options.Mode == ToolMode::kCompress || options.Mode == ToolMode::kDecompress) &&
      !options.ToStdout;
  if (!writes_files || count < 2) return refusals;

  PathResolver resolver;
  std::vector<PlannedInput> planned;
  planned.reserve(count);
  InputsBy<std::string> inputs_by_path;
  InputsBy<FileIdentity> inputs_by_identity;
  InputsBy<std::string> inputs_by_family;
  for (size_t i = 0; i < count; ++i) {
    const PlannedInput& input = planned.emplace_back(Plan(options, options.Files[i], resolver));
    if (!input.Named) continue;
    inputs_by_path[input.Input].push_back(i);
    if (input.InputIdentity) inputs_by_identity[*input.InputIdentity].push_back(i);
    if (std::optional<std::string> family = StreamFamily(input.Input)) {
      inputs_by_family[*family].push_back(i);
    }
  }
  const auto name = [&](size_t i) { return DisplayName(options.Files[i]); };

  // Of one file given twice, the first that gets an output goes on (one
  // that gets none fails by itself).
  std::map<std::string, size_t> first_of_file;
  for (size_t i = 0; i < count; ++i) {
    if (!planned[i].WritesFile) continue;
    const auto [first, is_first] = first_of_file.emplace(planned[i].Input, i);
    if (!is_first) {
      refusals[i] = "not processed: the same file as " + name(first->second) + ", given before it";
    }
  }

  // Only -f replaces a file that is there.
  if (options.Force) {
    for (size_t i = 0; i < count; ++i) {
      const PlannedInput& input = planned[i];
      if (!input.WritesFile || refusals[i]) continue;
      std::optional<size_t> replaced;
      if (input.Streams) {
        replaced = OtherThan(inputs_by_family, input.Output, i);
      } else {
        replaced = OtherThan(inputs_by_path, input.Output, i);
        if (!replaced && input.OutputIdentity) {
          replaced = OtherThan(inputs_by_identity, *input.OutputIdentity, i);
        }
      }
      if (replaced) {
        const std::string other = name(*replaced);
        refusals[i] =
            "not processed: its output " + input.OutputName +
            (other == input.OutputName ? " is also an input of this run, which it would replace"
                                       : " would replace " + other + ", an input of this run too");
      }
    }
  }

  // The first input to claim an output keeps it.
  std::map<std::string, size_t> claimed_paths;
  std::map<FileIdentity, size_t> claimed_identities;
  for (size_t i = 0; i < count; ++i) {
    const PlannedInput& input = planned[i];
    if (!input.WritesFile || refusals[i]) continue;
    std::optional<size_t> earlier;
    if (const auto found = claimed_paths.find(input.Output); found != claimed_paths.end()) {
      earlier = found->second;
    } else if (input.OutputIdentity) {
      const auto same = claimed_identities.find(*input.OutputIdentity);
      if (same != claimed_identities.end()) earlier = same->second;
    }
    if (earlier) {
      refusals[i] = "not processed: its output " + input.OutputName + " is also the output of " +
                    name(*earlier) + ", given before it";
      continue;
    }
    claimed_paths.emplace(input.Output, i);
    if (input.OutputIdentity) claimed_identities.emplace(*input.OutputIdentity, i);
  }
  return refusals;
}

}  // namespace vortanix
