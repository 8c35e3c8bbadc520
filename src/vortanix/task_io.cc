#include "vortanix/task_io.h"

#include "platform/directory_tree.h"
#include "platform/posix_files.h"
#include "platform/sequential_input.h"
#include "platform/standard_streams.h"
#include "vortanix/output_names.h"

namespace vortanix {
namespace {

bool IsStandardStream(std::string_view input) {
  return input == kStandardStream;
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

void LoadInput(std::string_view input, ByteStream& image) {
  if (IsStandardStream(input)) {
    LoadStandardInput(image);
  } else {
    LoadFile(input, image);
  }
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
                   std::span<const uint8_t> data, FileReport& report) {
  if (target.ToStdout) {
    report.Data.assign(data.begin(), data.end());
  } else {
    const std::string_view parent = ParentOf(target.Path);
    if (options.OutputDir && !parent.empty()) MakeDirectories(parent);
    SaveFile(target.Path, data.data(), data.size(),
             options.Force ? ExistingOutput::kReplace : ExistingOutput::kRefuse);
  }
  if (options.RemoveInput && !IsStandardStream(input)) RemoveInput(options, input, target, report);
}

}  // namespace vortanix
