/*
 * Compresses one input per call. CompressOne runs Compress through RunGuarded, which hands it the
 * FileReport to fill. Compress chooses the target, skips names with the compressed suffix, checks
 * the input and the output, then loads the whole input into memory and encodes it with the widths
 * from the options and the prefix, spare header bytes and thread count from the setup. The result
 * is checked against --max-size before anything is delivered, and Summary builds the verbose line
 * from the sizes, the chosen widths and the elapsed time.
 */
#include "vortanix/compress_task.h"

#include <chrono>
#include <cstdio>
#include <span>

#include "common/byte_stream.h"
#include "encoder/encoder.h"
#include "vortanix/output_names.h"
#include "vortanix/task_io.h"

namespace vortanix {
namespace {

using Clock = std::chrono::steady_clock;

std::string Summary(uint64_t in_size, const EncodeResult& result, Clock::duration elapsed,
                    const OutputTarget& target) {
  char ratio[32] = "";
  // The ratio is left out for empty input, which would otherwise divide by zero; 1000 bytes packed
  // to 250 give " (25.00%)".
  if (in_size != 0) {
    std::snprintf(ratio, sizeof(ratio), " (%.2f%%)",
                  100.0 * static_cast<double>(result.File.size()) / static_cast<double>(in_size));
  }
  char seconds[32];
  std::snprintf(seconds, sizeof(seconds), "%.3f s", std::chrono::duration<double>(elapsed).count());
  return std::to_string(in_size) + " -> " + std::to_string(result.File.size()) + " bytes" + ratio +
         ", widths " + std::to_string(result.DistanceBits) + "/" +
         std::to_string(result.LengthBits) + ", " + seconds + " -> " + DisplayName(target);
}

void Compress(const CliOptions& options, const std::string& input, const CompressSetup& setup,
              FileReport& report) {
  const Clock::time_point start = Clock::now();
  const OutputTarget target = ChooseOutput(options, input);
  // Compressing a compressed file again is most often a slip of the shell.
  if (!options.Force && !options.OutputPath && !target.ToStdout && HasCompressedSuffix(input)) {
    AddWarning(report, options, input, "already has the .vtx suffix; left unchanged");
    return;
  }
  if (!MayTake(options, input, report)) return;
  CheckOutputFree(options, target);
  LoadedInput loaded = LoadForCompression(input);
  const auto size = static_cast<uint64_t>(loaded.Image.Size());
  // The report records the encoder's peak memory for this input: its size times the peak bytes
  // needed per input byte.
  report.MemoryNeeded = size * kEncoderPeakBytesPerByte;
  EncodeOptions encode;
  encode.DistanceBits = options.DistanceBits;
  encode.LengthBits = options.LengthBits;
  encode.Prefix = setup.Prefix;
  encode.Spare = setup.Spare;
  encode.Threads = setup.Threads;
  // Progress is only wired up when the setup asks for it and the input is over kProgressThreshold
  // (1 MiB); the lambda holds setup by reference, which lives until Compress returns.
  if (setup.Progress && size > kProgressThreshold) {
    encode.Progress = [&setup](const EncodeProgress& progress) {
      setup.Progress(progress.Done, progress.Total);
    };
  }
  const EncodeResult result =
      EncodeFile(std::span<const uint8_t>(loaded.Image.Data(), static_cast<size_t>(size)), encode);
  // The input bytes are dropped once encoded, so only the compressed result stays in memory while
  // the output is written.
  loaded.Image = ByteStream();
  // A repacked file has to fit the slot of the original.
  if (options.MaxSize && result.File.size() > *options.MaxSize) {
    // Throwing here comes after encoding but before DeliverOutput, so nothing is written for an
    // oversized result.
    throw Exception("the compressed file would be " + std::to_string(result.File.size()) +
                    " bytes, more than the " + std::to_string(*options.MaxSize) +
                    " bytes that --max-size allows; not written");
  }

  if (result.EmptyInputOverruns) AddWarning(report, options, input, kEmptyInputWarning);
  DeliverOutput(options, input, target, result.File, &loaded, report);
  AddVerbose(report, options, input, Summary(size, result, Clock::now() - start, target));
}

}  // namespace

FileReport CompressOne(const CliOptions& options, const std::string& input,
                       const CompressSetup& setup) {
  return RunGuarded(input, [&](FileReport& report) { Compress(options, input, setup, report); });
}

}  // namespace vortanix
