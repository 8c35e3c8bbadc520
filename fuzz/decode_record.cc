/*
 * Records one whole-file decode into a DecodeRecord. It resets the record, loads the file into the
 * image, lets PrepareDecoder pad it and set the state, then runs DecodeTokens and maps its return
 * value, or the class of exception it throws, onto an Ending. Every overload funnels into the one
 * that fills a caller's record; a DecodePath becomes DecodeOptions with only Path set. SameBytes
 * and DescribeState serve the comparisons and reports made on finished records.
 */
#include "decode_record.h"

#include <cstring>
#include <exception>
#include <string>

#include "common/errors.h"
#include "support/recording_console.h"

namespace vortanix::fuzz {

std::string_view EndingName(Ending ending) {
  switch (ending) {
    case Ending::kNotVortanix:
      return "not a Vortanix file";
    case Ending::kComplete:
      return "complete";
    case Ending::kOverrun:
      return "overrun";
    case Ending::kCorrupt:
      return "ECorruptStream";
    case Ending::kStreamError:
      return "EStreamError";
    case Ending::kOutOfMemory:
      return "EOutOfMemory";
    case Ending::kOtherFailure:
      return "an undefined failure";
  }
  // Reached only when the value is outside the enumerators, since the switch returns for each
  // named one.
  return "?";
}

bool IsFailure(Ending ending) {
  // Not-Vortanix, complete and overrun are outcomes a decode defines; the four exception endings,
  // kOtherFailure among them, count as failures.
  return ending != Ending::kNotVortanix && ending != Ending::kComplete &&
         ending != Ending::kOverrun;
}

DecodeRecord RecordDecode(std::span<const uint8_t> file, DecodePath path) {
  return RecordDecode(file, DecodeOptions{.Path = path});
}

DecodeRecord RecordDecode(std::span<const uint8_t> file, const DecodeOptions& options) {
  DecodeRecord record;
  RecordDecode(file, options, record);
  return record;
}

void RecordDecode(std::span<const uint8_t> file, DecodePath path, DecodeRecord& record) {
  RecordDecode(file, DecodeOptions{.Path = path}, record);
}

void RecordDecode(std::span<const uint8_t> file, const DecodeOptions& options,
                  DecodeRecord& record) {
  record.End = Ending::kNotVortanix;
  record.Message.clear();
  record.ConsoleCalls.clear();
  // Empty streams, their storage kept.
  record.Image.SetSize(0);
  record.Image.SetPosition(0);
  record.Output.SetSize(0);
  record.Output.SetPosition(0);
  // Filled before PrepareDecoder so that fields it leaves untouched keep the kStateFill bytes and
  // stand out in Initial.
  std::memset(&record.State, kStateFill, sizeof(record.State));
  record.Image.Write(file.data(), static_cast<int32_t>(file.size()));
  record.Image.SetPosition(0);
  record.Base = PrepareDecoder(record.Image, record.State);
  // Copied even for a file that is not Vortanix, so Initial holds whatever PrepareDecoder wrote
  // before returning.
  record.Initial = record.State;
  if (record.Base == NotVortanix) return;

  testing::RecordingConsole console;
  // The most derived kinds first: each is an Exception too.
  try {
    // Only kComplete maps to a complete ending; any other return value is recorded as an overrun.
    const DecodeEnd end = DecodeTokens(record.State, record.Image, record.Output, console, options);
    record.End = end == DecodeEnd::kComplete ? Ending::kComplete : Ending::kOverrun;
  } catch (const ECorruptStream& error) {
    record.End = Ending::kCorrupt;
    record.Message = error.Message();
  } catch (const EStreamError& error) {
    record.End = Ending::kStreamError;
    record.Message = error.Message();
  } catch (const EOutOfMemory& error) {
    record.End = Ending::kOutOfMemory;
    record.Message = error.Message();
  } catch (const std::exception& error) {
    record.End = Ending::kOtherFailure;
    record.Message = error.what();
  }
  // Read after the try so that console calls made before a failure are kept as well.
  record.ConsoleCalls = console.Calls();
}

bool SameBytes(const ByteStream& a, const ByteStream& b) {
  if (a.Size() != b.Size()) return false;
  // The size is tested first so memcmp is never handed the data of an empty stream.
  return a.Size() == 0 || std::memcmp(a.Data(), b.Data(), static_cast<size_t>(a.Size())) == 0;
}

std::string DescribeState(const DecoderState& s) {
  return "Remaining=" + std::to_string(s.Remaining) + " OutPos=" + std::to_string(s.OutPos) +
         " BlockOffset=" + std::to_string(s.BlockOffset) +
         " BitBuffer=" + std::to_string(s.BitBuffer) + " BitsLeft=" + std::to_string(s.BitsLeft) +
         " BlockBase=" + std::to_string(s.BlockBase) + " RingStart=" + std::to_string(s.RingStart) +
         " RingEnd=" + std::to_string(s.RingEnd) + " BlockBudget=" + std::to_string(s.BlockBudget) +
         " DistanceBits=" + std::to_string(s.DistanceBits) +
         " LengthBits=" + std::to_string(s.LengthBits);
}

}  // namespace vortanix::fuzz
