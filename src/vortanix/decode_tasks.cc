#include "vortanix/decode_tasks.h"

#include <chrono>
#include <cstdio>
#include <span>

#include "api/whole_file.h"
#include "common/byte_stream.h"
#include "common/errors.h"
#include "encoder/encoder.h"
#include "vortanix/task_io.h"

namespace vortanix {
namespace {

using Clock = std::chrono::steady_clock;

std::string Seconds(Clock::duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f s", std::chrono::duration<double>(elapsed).count());
  return text;
}

std::string Widths(const HeaderFacts& header) {
  return "widths " + std::to_string(header.DistanceBits) + "/" + std::to_string(header.LengthBits);
}

// The input's size for messages: a stream that goes on beyond what decoding
// can reach was not read to its end.
std::string SizeRead(const LoadedInput& loaded) {
  if (loaded.FileSize) return std::to_string(*loaded.FileSize);
  const std::string read = std::to_string(loaded.Image.Size());
  return loaded.Complete ? read : "more than " + read;
}

void Decode(const CliOptions& options, const std::string& input, FileReport& report) {
  const Clock::time_point start = Clock::now();
  const bool writes = options.Mode == ToolMode::kDecompress;
  const OutputTarget target = ChooseOutput(options, input);
  if (!MayTake(options, input, report)) return;
  if (writes) CheckOutputFree(options, target);
  LoadedInput loaded = LoadForDecoding(input);
  const std::string file_size = SizeRead(loaded);
  WholeFileDecode decoded = DecodeWholeFile(loaded.Image);
  loaded.Image = ByteStream();

  if (decoded.Overrun) AddWarning(report, options, input, kOverrunWarning);
  if (decoded.WrappedOntoHeader) AddWarning(report, options, input, kWrapWarning);
  if (decoded.BudgetExhausted) AddWarning(report, options, input, kBudgetWarning);

  const std::span<const uint8_t> output(decoded.Output.Data(),
                                        static_cast<size_t>(decoded.Output.Size()));
  if (writes) DeliverOutput(options, input, target, output, loaded.Metadata, report);

  std::string summary = (writes ? "" : "OK, ") + file_size + " -> " +
                        std::to_string(output.size()) + " bytes, " + Widths(decoded.Header) + ", " +
                        Seconds(Clock::now() - start);
  if (writes) summary += " -> " + DisplayName(target);
  AddVerbose(report, options, input, summary);
}

// One row of the -l table; the ratio is compressed to decompressed size.
std::string FormatRow(const std::string& offset, uint64_t decompressed, const std::string& widths,
                      uint64_t compressed, std::string_view name) {
  char ratio[32] = "    ---";
  if (decompressed != 0) {
    std::snprintf(ratio, sizeof(ratio), "%7.3f",
                  static_cast<double>(compressed) / static_cast<double>(decompressed));
  }
  char row[128];
  std::snprintf(row, sizeof(row), "%6s  %12llu  %-6s  %12llu  %s  ", offset.c_str(),
                static_cast<unsigned long long>(decompressed), widths.c_str(),
                static_cast<unsigned long long>(compressed), ratio);
  return row + std::string(name) + "\n";
}

}  // namespace

FileReport DecodeOne(const CliOptions& options, const std::string& input) {
  return RunGuarded(input, [&](FileReport& report) { Decode(options, input, report); });
}

FileReport ListOne(const CliOptions& options, const std::string& input) {
  return RunGuarded(input, [&](FileReport& report) {
    if (!MayTake(options, input, report)) return;
    LoadedInput loaded = LoadForDecoding(input);
    ListedFile listed;
    listed.FileSize = loaded.FileSize.value_or(static_cast<uint64_t>(loaded.Image.Size()));
    listed.Header = ReadHeaderFacts(loaded.Image);
    if (!loaded.FileSize && !loaded.Complete) {
      listed.SizeIsLowerBound = true;
      AddWarning(report, options, input,
                 "the input goes on beyond the " + Grouped(kDecoderReach) +
                     " bytes that decoding can reach and was not read further; its compressed "
                     "size is at least the size shown");
    }
    report.Listed = listed;
  });
}

std::string ListHeading() {
  return "offset  decompressed  widths    compressed    ratio  name\n";
}

std::string ListRow(const ListedFile& file, std::string_view name) {
  return FormatRow(
      std::to_string(file.Header.Base), file.Header.DecompressedSize,
      std::to_string(file.Header.DistanceBits) + "/" + std::to_string(file.Header.LengthBits),
      file.FileSize, name);
}

std::string ListTotals(uint64_t decompressed, uint64_t compressed, size_t files) {
  return FormatRow("", decompressed, "", compressed,
                   "(totals of " + std::to_string(files) + " files)");
}

}  // namespace vortanix
