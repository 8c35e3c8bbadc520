#include "vortanix_dec/driver.h"

#include <new>
#include <optional>

#include "common/byte_stream.h"
#include "common/errors.h"
#include "decoder/decoder_state.h"
#include "decoder/token_decoder.h"
#include "platform/input_open.h"
#include "platform/interrupts.h"
#include "platform/process.h"
#include "platform/staged_output.h"
#include "platform/standard_streams.h"

namespace vortanix {
namespace {

constexpr std::string_view kToolName = "vortanix-dec";

// An empty argument takes no index: the ones after it move up.
std::vector<std::string> NonEmptyArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && argv[i][0] != '\0') args.emplace_back(argv[i]);
  }
  return args;
}

// The running executable's own name, as the system reports its path.
std::string OwnFileName() {
  const std::string path = OwnExecutablePath();
  if (path.empty()) return std::string(kToolName);
  return std::string(FileNamePart(path));
}

// Last resort when the handler itself could not speak: one line on standard
// error, best effort, since nothing is left to report a failure to.
void ReportOnStandardError(std::string_view message) {
  std::string line(kToolName);
  line += ": ";
  line += message;
  line += "\n";
  WriteStandardError(line);
}

// Decodes into `output` as DecodeTokens does. Where the output's size is
// known up front, the decoder writes into storage reserved once, and what is
// final goes to `staged` step by step while decoding goes on.
void DecodeStaged(DecoderState& state, ByteStream& image, ByteStream& output, Console& console,
                  StagedOutput& staged) {
  const std::optional<uint32_t> size = KnownOutputSize(state);
  if (!size) {
    DecodeTokens(state, image, output, console);
    return;
  }
  output.Reserve(*size);
  const auto capacity = static_cast<size_t>(output.Capacity());
  staged.Prepare(output.Data(), capacity);
  BufferDecoder decoder(state, image, output.Data(), capacity, console);
  while (decoder.Decode(decoder.FinalSize() + static_cast<uint32_t>(kStagedStep)) ==
         DecodeStatus::kPaused) {
    staged.Final(decoder.FinalSize());
  }
  output.SetSize(decoder.FinalSize());
}

}  // namespace

FileOutcome DecompressFile(const std::vector<std::string>& args) {
  // Created in this order and released in reverse on every path.
  DecoderState state{};
  ByteStream image;
  LoadFile(args[0], image);
  if (PrepareDecoder(image, state) == NotVortanix) {
    WriteConsoleLine(kRejection);
    WaitForEnter();
    return FileOutcome::kRejected;
  }

  ByteStream output;
  StandardConsole console;
  // Storing overlaps decoding, into a file that has no name until decoding is
  // over: only then is the output's directory touched. Declared after
  // `output`, so that its writer has stopped before the bytes it reads go.
  StagedOutput staged(args.size() >= 2 ? args[1] : DeriveOutputName(args[0]));
  DecodeStaged(state, image, output, console, staged);
  staged.Save(output.Data(), static_cast<size_t>(output.Size()));
  WriteConsoleLine("File '" + std::string(FileNamePart(args[0])) + "' decompressed successfully!");
  return FileOutcome::kDecompressed;
}

int RunDriver(int argc, char** argv) {
  IgnoreWriteSignals();
  // An interrupt leaves no temporary file; the output has no name until it
  // is complete.
  InstallInterruptCleanup();
  try {
    try {
      WriteConsoleLine(kBanner);
      WriteConsoleLine(kRule);
      const std::vector<std::string> args = NonEmptyArguments(argc, argv);
      if (args.empty()) {
        WriteConsoleLine("Usage: " + OwnFileName() + " <input file> [output file]");
        WaitForEnter();
        return 0;
      }
      return DecompressFile(args) == FileOutcome::kDecompressed ? 0 : 1;
    } catch (const Exception& error) {
      WriteConsoleLine(error.Message());
      WaitForEnter();
      return 1;
    } catch (const std::bad_alloc&) {
      // Lack of memory is the tool's own out-of-memory failure wherever the
      // allocation happened, not only inside a byte stream.
      WriteConsoleLine(EOutOfMemory().Message());
      WaitForEnter();
      return 1;
    }
  } catch (const std::exception& escaped) {
    ReportOnStandardError(escaped.what());
  } catch (...) {
    ReportOnStandardError("unknown error");
  }
  return 1;
}

}  // namespace vortanix
