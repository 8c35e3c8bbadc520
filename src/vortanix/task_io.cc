#include "vortanix/task_io.h"

#include <algorithm>

#include "common/errors.h"
#include "encoder/encoder.h"
#include "platform/directory_tree.h"
#include "platform/input_file.h"
#include "platform/posix_files.h"
#include "platform/sequential_input.h"
#include "vortanix/output_names.h"

namespace vortanix {
namespace {

bool IsStandardStream(std::string_view input) {
  return input == kStandardStream;
}

InputFile OpenInput(std::string_view input) {
  return IsStandardStream(input) ? InputFile::StandardInput() : InputFile::Open(input);
}

// What the open file tells before anything is read.
LoadedInput Facts(const InputFile& file) {
  LoadedInput loaded;
  loaded.FileSize = file.RegularSize();
  loaded.Metadata = file.Metadata();
  return loaded;
}

// The magic at offset 0 or 32, once 40 bytes are there to tell.
bool MayHoldAHeader(const ByteStream& image) {
  const auto magic_at = [&](int32_t offset) {
    return image.Size() >= offset + 8 &&
           std::equal(std::begin(kMagic), std::end(kMagic), image.Data() + offset);
  };
  return magic_at(0) || magic_at(static_cast<int32_t>(kPrefixSize));
}

void RemoveInput(const CliOptions& options, std::string_view input, const OutputTarget& target,
                 FileReport& report) {
  const std::string path(input);
  // After `-f -o FILE FILE` removing the input would remove the output.
  if (!target.ToStdout && SameFile(path, target.Path)) {
    AddWarning(report, options, input, "not removed, since the output replaced it");
    return;
  }
  try {
    RemoveFile(path);
  } catch (const ERemoveError& error) {
    AddWarning(report, options, input, "could not be removed: " + error.Message());
  }
}

OutputTarget Placed(const CliOptions& options, std::string path) {
  if (options.OutputDir) path = UnderDirectory(*options.OutputDir, path);
  return {false, std::move(path)};
}

}  // namespace

OutputTarget ChooseOutput(const CliOptions& options, std::string_view input) {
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
  if (IsStandardStream(input)) return true;
  const InputFacts facts = LookAtInput(input);
  if (facts.Kind == InputKind::kDirectory) {
    throw EFOpenError(AbsolutePath(input), SystemErrorText(EISDIR));
  }
  if (facts.Kind == InputKind::kSpecial && !options.ToStdout && !options.Force) {
    AddWarning(report, options, input, "not a regular file; passed over (read it with -c or -f)");
    return false;
  }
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
  InputFile file = OpenInput(input);
  LoadedInput loaded = Facts(file);
  const auto limit = static_cast<int64_t>(kMaxDecompressedSize);
  const auto refuse = [](const std::string& size) {
    throw EncodeError("the data is " + size + " bytes; a Vortanix file holds at most " +
                      Grouped(kMaxDecompressedSize));
  };
  if (loaded.FileSize && *loaded.FileSize > kMaxDecompressedSize) refuse(Grouped(*loaded.FileSize));
  if (!file.ReadUpTo(loaded.Image, limit)) refuse("more than " + Grouped(kMaxDecompressedSize));
  return loaded;
}

LoadedInput LoadForDecoding(std::string_view input) {
  InputFile file = OpenInput(input);
  LoadedInput loaded = Facts(file);
  // As vortanix-dec, which refuses such a file by its size.
  if (loaded.FileSize && *loaded.FileSize > static_cast<uint64_t>(ByteStream::kMaxSize)) {
    throw EStreamError();
  }
  loaded.Complete = file.ReadUpTo(loaded.Image, int64_t{kPrefixSize} + int64_t{sizeof(kMagic)});
  if (loaded.Complete || !MayHoldAHeader(loaded.Image)) return loaded;
  loaded.Complete = file.ReadUpTo(loaded.Image, kDecoderReach);
  return loaded;
}

std::unique_ptr<ByteSource> OpenInPieces(std::string_view input) {
  if (IsStandardStream(input)) {
    return std::make_unique<SequentialInput>(SequentialInput::StandardInputTag{});
  }
  return std::make_unique<SequentialInput>(input);
}

void CheckOutputFree(const CliOptions& options, const OutputTarget& target) {
  if (!options.Force && !target.ToStdout && OutputInTheWay(target.Path)) {
    throw EOutputExists(target.Path);
  }
}

void DeliverOutput(const CliOptions& options, std::string_view input, const OutputTarget& target,
                   std::span<const uint8_t> data, const std::optional<FileMetadata>& metadata,
                   FileReport& report) {
  if (target.ToStdout) {
    report.Data.assign(data.begin(), data.end());
  } else {
    const std::string_view parent = ParentOf(target.Path);
    if (options.OutputDir && !parent.empty()) MakeDirectories(parent);
    SaveRules rules;
    rules.Existing = options.Force ? ExistingOutput::kReplace : ExistingOutput::kRefuse;
    rules.Link = LinkAtOutput::kReplace;
    rules.Metadata = metadata ? &*metadata : nullptr;
    // A failure must never leave an old output half-rewritten.
    rules.RewriteWhereNoNewFile = false;
    SaveFile(target.Path, data.data(), data.size(), rules);
  }
  if (options.RemoveInput && !IsStandardStream(input)) RemoveInput(options, input, target, report);
}

}  // namespace vortanix
