/*
 * Settles where a task's input is read from and where its output goes, then writes the output and,
 * with --rm, removes the input. A named input is opened through a held directory: for a file that
 * -r found, below its tree root as recorded in Places() with links refused; otherwise by the path
 * as typed, with links followed. The resulting InputHold travels in LoadedInput, so that
 * DeliverOutput can check the file is unchanged, save beside it into the same directory and remove
 * exactly that name. Places() is filled once by UseTreePlaces before the threads read it, and a
 * task calls MayTake, then a loader or OpenInPieces, then CheckOutputFree, then DeliverOutput.
 */
#include "vortanix/task_io.h"

#include <algorithm>
#include <utility>

#include "common/errors.h"
#include "encoder/encoder.h"
#include "platform/atomic_save.h"
#include "platform/directory_tree.h"
#include "platform/file_removal.h"
#include "platform/held_directory.h"
#include "platform/input_file.h"
#include "platform/output_questions.h"
#include "platform/path_text.h"
#include "platform/sequential_input.h"
#include "vortanix/output_names.h"

namespace vortanix {

// Link records how the last component was opened, so that removal checks the name the same way.
struct InputHold {
  InputHold(HeldDirectory directory, std::string name, LastLink link, InputFile file)
      : Directory(std::move(directory)), Name(std::move(name)), Link(link), File(std::move(file)) {}
  HeldDirectory Directory;
  std::string Name;
  LastLink Link;
  InputFile File;
};

namespace {

bool IsStandardStream(std::string_view input) {
  return input == kStandardStream;
}

// Written once before the batch starts, read by its threads afterwards.
TreePlaces& Places() {
  // The function-local static takes no lock; it relies on being filled once before any thread
  // reads it.
  static TreePlaces places;
  return places;
}

// A named input, opened through its directory: below its tree's root for a
// file that -r found, else as the user typed it.
std::shared_ptr<InputHold> OpenHeld(std::string_view input) {
  const auto place = Places().find(input);
  if (place != Places().end()) {
    const TreePlace& found = place->second;
    const SplitPath split = SplitLast(found.Below);
    // The root is the input with Below cut from its end. For example, input "tree/a/b.txt" with
    // Below "a/b.txt" gives root "tree/", then directory "a" and name "b.txt".
    const std::string_view root = input.substr(0, input.size() - found.Below.size());
    HeldDirectory directory = found.Root->Below(split.Directory, root);
    InputFile file = InputFile::OpenIn(directory, split.Name, input, LastLink::kRefuse);
    return std::make_shared<InputHold>(std::move(directory), split.Name, LastLink::kRefuse,
                                       std::move(file));
  }
  const SplitPath split = SplitLast(input);
  HeldDirectory directory = HeldDirectory::Open(split.Directory, input);
  InputFile file = InputFile::OpenIn(directory, split.Name, input, LastLink::kFollow);
  return std::make_shared<InputHold>(std::move(directory), split.Name, LastLink::kFollow,
                                     std::move(file));
}

// The input, open, and what it tells before anything is read. Standard input
// is read as it comes.
struct OpenedInput {
  std::optional<InputFile> Standard;
  LoadedInput Loaded;
  // Standard when the input is standard input, else the held file. OpenInput sets one of the two
  // before calling this.
  InputFile& File() { return Standard ? *Standard : Loaded.Hold->File; }
};

OpenedInput OpenInput(std::string_view input) {
  OpenedInput opened;
  if (IsStandardStream(input)) {
    opened.Standard.emplace(InputFile::StandardInput());
  } else {
    opened.Loaded.Hold = OpenHeld(input);
  }
  opened.Loaded.FileSize = opened.File().RegularSize();
  opened.Loaded.Metadata = opened.File().Metadata();
  return opened;
}

// A regular file read whole must still be what it was at the open, and as
// long as it was then.
void CheckRead(OpenedInput& opened) {
  opened.File().CheckUnchanged();
  opened.File().Unlock();
  const LoadedInput& loaded = opened.Loaded;
  // Compared only for a read that reached the end, since a read that stopped early is legitimately
  // shorter. For example, a file 10,000 bytes long at the open whose whole read yields 9,000 bytes
  // throws.
  if (loaded.FileSize && loaded.Complete &&
      static_cast<uint64_t>(loaded.Image.Size()) != *loaded.FileSize) {
    throw EInputChanged();
  }
}

// The magic at offset 0 or 32, once 40 bytes are there to tell.
bool MayHoldAHeader(const ByteStream& image) {
  // No byte past the image is compared: magic_at(32) is false for any image shorter than 40 bytes.
  const auto magic_at = [&](int32_t offset) {
    return image.Size() >= offset + 8 &&
           std::equal(std::begin(kMagic), std::end(kMagic), image.Data() + offset);
  };
  return magic_at(0) || magic_at(static_cast<int32_t>(kPrefixSize));
}

void RemoveInput(const CliOptions& options, std::string_view input, const OutputTarget& target,
                 const InputHold* hold, FileReport& report) {
  const std::string path(input);
  // After `-f -o FILE FILE` removing the input would remove the output.
  if (!target.ToStdout && SameFile(path, target.Path)) {
    AddWarning(report, options, input, "not removed, since the output replaced it");
    return;
  }
  try {
    // Without a hold (as from the stream tasks, which pass no loaded input), the path is removed
    // with no further check.
    if (hold == nullptr) {
      RemoveFile(path);
      return;
    }
    // Only the very file that was read goes, as it was read.
    try {
      // A file that changed since its read is kept, and this is an error rather than a warning.
      hold->File.CheckUnchanged();
    } catch (const EInputChanged& error) {
      AddError(report, input, error.Message() + "; not removed");
      return;
    }
    // Checks the name against the open file, following or refusing a link as at the open.
    if (!hold->File.NamedBy(hold->Directory, hold->Name, hold->Link)) {
      AddWarning(report, options, input,
                 "not removed, since its name no longer names the file that was read");
      return;
    }
    RemoveIn(hold->Directory, hold->Name);
  } catch (const ERemoveError& error) {
    // Any removal failure in either branch ends as a warning, so the output that was written still
    // counts.
    AddWarning(report, options, input, "could not be removed: " + error.Message());
  }
}

// The part of the target's path below --output-dir, when it goes there.
std::optional<std::string_view> BelowOutputDir(const CliOptions& options,
                                               const OutputTarget& target) {
  if (!options.OutputDir || options.OutputPath || target.ToStdout) return std::nullopt;
  const std::string& top = *options.OutputDir;
  // skip is the prefix length plus a separator: "out" and "out/" both give 4, and "" gives 0. So
  // "out/a/b.vtx" yields "a/b.vtx".
  const size_t skip = top.size() + (top.empty() || top.ends_with('/') ? 0 : 1);
  const std::string_view path = target.Path;
  // A path that is only the directory itself, or that lies outside it, has no part below it.
  if (path.size() <= skip || !path.starts_with(top)) return std::nullopt;
  return path.substr(skip);
}

OutputTarget Placed(const CliOptions& options, std::string path) {
  if (options.OutputDir) path = UnderDirectory(*options.OutputDir, path);
  return {false, std::move(path)};
}

}  // namespace

void UseTreePlaces(TreePlaces places) {
  Places() = std::move(places);
}

OutputTarget ChooseOutput(const CliOptions& options, std::string_view input) {
  // -o wins over -c and over standard input.
  if (options.OutputPath) return {false, *options.OutputPath};
  if (options.ToStdout || IsStandardStream(input)) return {true, {}};
  return Placed(options,
                options.Mode == ToolMode::kCompress ? CompressedName(input) : DecodedName(input));
}

OutputTarget ChooseStreamOutput(const CliOptions& options, std::string_view input,
                                uint64_t offset) {
  if (options.OutputPath) return {false, *options.OutputPath};
  if (options.ToStdout || IsStandardStream(input)) return {true, {}};
  return Placed(options, StreamOutputName(input, offset));
}

std::string DisplayName(const OutputTarget& target) {
  return target.ToStdout ? "(stdout)" : target.Path;
}

bool MayTake(const CliOptions& options, std::string_view input, FileReport& report) {
  // Standard input is always taken, without being inspected.
  if (IsStandardStream(input)) return true;
  const InputFacts facts = LookAtInput(input);
  if (facts.Kind == InputKind::kDirectory) {
    // A directory is an error for the file, not a warning.
    throw EFOpenError(AbsolutePath(input), SystemErrorText(EISDIR));
  }
  if (facts.Kind == InputKind::kSpecial && !options.ToStdout && !options.Force) {
    AddWarning(report, options, input, "not a regular file; passed over (read it with -c or -f)");
    return false;
  }
  // For example, Links of 3 gives "has 2 other links".
  if (options.RemoveInput && !options.Force && facts.Links > 1) {
    const uint64_t others = facts.Links - 1;
    AddWarning(report, options, input,
               "has " + std::to_string(others) + (others == 1 ? " other link" : " other links") +
                   "; left unchanged, since --rm would remove only this name (-f does it all "
                   "the same)");
    return false;
  }
  return true;
}

LoadedInput LoadForCompression(std::string_view input) {
  OpenedInput opened = OpenInput(input);
  InputFile& file = opened.File();
  LoadedInput& loaded = opened.Loaded;
  const auto limit = static_cast<int64_t>(kMaxDecompressedSize);
  const auto refuse = [](const std::string& size) {
    throw EncodeError("the data is " + size + " bytes; a Vortanix file holds at most " +
                      Grouped(kMaxDecompressedSize));
  };
  // A size known at the open is refused before any byte is read.
  if (loaded.FileSize && *loaded.FileSize > kMaxDecompressedSize) refuse(Grouped(*loaded.FileSize));
  // ReadUpTo returns false when the input goes on past the limit, which covers inputs whose size
  // is not known, such as standard input.
  if (!file.ReadUpTo(loaded.Image, limit)) refuse("more than " + Grouped(kMaxDecompressedSize));
  CheckRead(opened);
  return std::move(loaded);
}

LoadedInput LoadForDecoding(std::string_view input) {
  OpenedInput opened = OpenInput(input);
  InputFile& file = opened.File();
  LoadedInput& loaded = opened.Loaded;
  // As vortanix-dec, which refuses such a file by its size.
  if (loaded.FileSize && *loaded.FileSize > static_cast<uint64_t>(ByteStream::kMaxSize)) {
    throw EStreamError();
  }
  // The first 40 bytes decide the matter: a shorter input is complete here, and one without a
  // magic at 0 or 32 stays incomplete with only those bytes read.
  loaded.Complete = file.ReadUpTo(loaded.Image, int64_t{kPrefixSize} + int64_t{sizeof(kMagic)});
  if (!loaded.Complete && MayHoldAHeader(loaded.Image)) {
    loaded.Complete = file.ReadUpTo(loaded.Image, kDecoderReach);
  }
  CheckRead(opened);
  return std::move(loaded);
}

std::unique_ptr<ByteSource> OpenInPieces(std::string_view input) {
  if (IsStandardStream(input)) {
    return std::make_unique<SequentialInput>(InputFile::StandardInput());
  }
  // Opened as every named input is, through its directory.
  return std::make_unique<SequentialInput>(std::move(OpenHeld(input)->File));
}

void CheckOutputFree(const CliOptions& options, const OutputTarget& target) {
  if (!options.Force && !target.ToStdout && OutputInTheWay(target.Path)) {
    throw EOutputExists(target.Path);
  }
}

void DeliverOutput(const CliOptions& options, std::string_view input, const OutputTarget& target,
                   std::span<const uint8_t> data, const LoadedInput* loaded, FileReport& report) {
  const InputHold* hold = loaded != nullptr ? loaded->Hold.get() : nullptr;
  // Coding takes seconds: what was read must still be the file's content.
  if (hold != nullptr) hold->File.CheckUnchanged();
  if (target.ToStdout) {
    // Copied into the report, so the batch can write it in input order.
    report.Data.assign(data.begin(), data.end());
  } else {
    SaveRules rules;
    rules.Existing = options.Force ? ExistingOutput::kReplace : ExistingOutput::kRefuse;
    rules.Link = LinkAtOutput::kReplace;
    // Without a loaded input no metadata is passed on.
    rules.Metadata = loaded != nullptr && loaded->Metadata ? &*loaded->Metadata : nullptr;
    // A failure must never leave an old output half-rewritten.
    rules.RewriteWhereNoNewFile = false;
    const std::optional<std::string_view> below = BelowOutputDir(options, target);
    if (below) {
      const SplitPath split = SplitLast(*below);
      const HeldDirectory top = HeldDirectory::Make(*options.OutputDir);
      const HeldDirectory parent = top.Below(split.Directory, *options.OutputDir, true);
      rules.Directory = &parent;
      rules.Shown = target.Path;
      SaveFile(split.Name, data.data(), data.size(), rules);
    } else if (const SplitPath split = SplitLast(target.Path);
               hold != nullptr && split.Directory == SplitLast(input).Directory) {
      // Beside the input: into the directory it was read from, whatever
      // took that directory's path meanwhile.
      rules.Directory = &hold->Directory;
      rules.Shown = target.Path;
      SaveFile(split.Name, data.data(), data.size(), rules);
    } else {
      SaveFile(target.Path, data.data(), data.size(), rules);
    }
  }
  // Reached only after the save has returned without throwing, so a failed write never costs the
  // input.
  if (options.RemoveInput && !IsStandardStream(input)) {
    RemoveInput(options, input, target, hold, report);
  }
}

}  // namespace vortanix
