#include "vortanix/task_io.h"

#include "platform/posix_files.h"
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

}  // namespace

OutputTarget ChooseOutput(const CliOptions& options, std::string_view input) {
  if (options.OutputPath) return {false, *options.OutputPath};
  if (options.ToStdout || IsStandardStream(input)) return {true, {}};
  return {false, options.Mode == ToolMode::kCompress ? CompressedName(input) : DecodedName(input)};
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
    SaveFile(target.Path, data.data(), data.size(),
             options.Force ? ExistingOutput::kReplace : ExistingOutput::kRefuse);
  }
  if (options.RemoveInput && !IsStandardStream(input)) RemoveInput(options, input, target, report);
}

}  // namespace vortanix
