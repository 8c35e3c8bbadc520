/*
 * Runs one input of -d, -t or -l. DecodeOne and ListOne each run through RunGuarded, which
 * supplies the FileReport. Decode serves both -d and -t: it checks the input, and the output only
 * when writing, loads the file, decodes it whole, then frees the input image before adding
 * warnings, delivering the output for -d and composing the verbose summary. ListOne decodes while
 * recording a failure instead of stopping, then adds one table row and, with -v, the details line.
 */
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
  // A stream that was not read to its end is shown as a lower bound: 1000 bytes loaded but
  // incomplete gives "more than 1000".
  return loaded.Complete ? read : "more than " + read;
}

void Decode(const CliOptions& options, const std::string& input, FileReport& report) {
  const Clock::time_point start = Clock::now();
  // -t takes the same path as -d but never checks, writes or names an output.
  const bool writes = options.Mode == ToolMode::kDecompress;
  const OutputTarget target = ChooseOutput(options, input);
  if (!MayTake(options, input, report)) return;
  if (writes) CheckOutputFree(options, target);
  LoadedInput loaded = LoadForDecoding(input);
  const std::string file_size = SizeRead(loaded);
  WholeFileDecode decoded = DecodeWholeFile(loaded.Image);
  loaded.Image = ByteStream();

  AddDecodeWarnings(report, options, input, decoded);
  // The last-word warning is only for -t; -d writes what vortanix-dec writes and says nothing of
  // it.
  if (!writes) AddLastWordWarning(report, options, input, decoded);

  const std::span<const uint8_t> output(decoded.Output.Data(),
                                        static_cast<size_t>(decoded.Output.Size()));
  if (writes) DeliverOutput(options, input, target, output, &loaded, report);

  // Only -t opens with "OK, "; for -d the line ends by naming the target.
  std::string summary = (writes ? "" : "OK, ") + file_size + " -> " +
                        std::to_string(output.size()) + " bytes, " + Widths(decoded.Header) + ", ";
  // A prefix is dropped silently otherwise; an application may need it back.
  if (writes && decoded.Header.Base != 0) {
    summary += "the " + std::to_string(decoded.Header.Base) + "-byte prefix not written, ";
  }
  summary += Seconds(Clock::now() - start);
  if (writes) summary += " -> " + DisplayName(target);
  AddVerbose(report, options, input, summary);
}

}  // namespace

FileReport DecodeOne(const CliOptions& options, const std::string& input) {
  return RunGuarded(input, [&](FileReport& report) { Decode(options, input, report); });
}

FileReport ListOne(const CliOptions& options, const std::string& input) {
  return RunGuarded(input, [&](FileReport& report) {
    if (!MayTake(options, input, report)) return;
    LoadedInput loaded = LoadForDecoding(input);
    // When the file size is unknown, the row counts the bytes loaded as the compressed size.
    const uint64_t file_size = loaded.FileSize.value_or(static_cast<uint64_t>(loaded.Image.Size()));
    const bool verbose = options.Level == Verbosity::kVerbose;
    const WholeFileDecode decoded =
        DecodeRecordingFailure(loaded.Image, {HeaderPlace::kFileStart, verbose, false});
    // Only an input of unknown size that was cut short at the decoder's reach gets this warning.
    if (!loaded.FileSize && !loaded.Complete) {
      AddWarning(report, options, input,
                 "the input goes on beyond the " + Grouped(kDecoderReach) +
                     " bytes that decoding can reach and was not read further; its compressed "
                     "size is at least the size shown");
    }
    AddLastWordWarning(report, options, input, decoded);
    // The sum is taken in 64 bits; a 100-byte file with a 32-byte prefix and an extent of 60 ends
    // at 92, leaving 8 bytes after.
    const uint64_t end = uint64_t{decoded.Header.Base} + decoded.Extent;
    // The row's offset is the header's base, 0 or 32.
    report.Listed.push_back(ListedOf(decoded, decoded.Header.Base, file_size, file_size - end));
    AddVerbose(report, options, input, DetailsLine(decoded));
  });
}

}  // namespace vortanix
