#include "vortanix/stream_tasks.h"

#include <optional>
#include <span>

#include "api/stream_scan.h"
#include "common/errors.h"
#include "vortanix/decode_report.h"
#include "vortanix/task_io.h"

namespace vortanix {
namespace {

std::span<const uint8_t> OutputOf(const WholeFileDecode& decoded) {
  return {decoded.Output.Data(), static_cast<size_t>(decoded.Output.Size())};
}

std::string Summary(const WholeFileDecode& decoded) {
  return "extent " + std::to_string(decoded.Extent) + " -> " +
         std::to_string(decoded.Output.Size()) + " bytes, widths " +
         std::to_string(decoded.Header.DistanceBits) + "/" +
         std::to_string(decoded.Header.LengthBits);
}

// A line that -q hides: what -t --scan says of each good stream.
void AddNote(FileReport& report, const CliOptions& options, std::string_view subject,
             std::string_view text) {
  if (options.Level != Verbosity::kQuiet) report.Lines.push_back(MessageLine(subject, text));
}

void OneStream(const CliOptions& options, const std::string& input, FileReport& report) {
  const uint64_t offset = *options.Offset;
  const bool lists = options.Mode == ToolMode::kList;
  const bool writes = options.Mode == ToolMode::kDecompress;
  const OutputTarget target = writes ? ChooseStreamOutput(options, input, offset) : OutputTarget{};
  if (!MayTake(options, input, report)) return;
  const std::unique_ptr<ByteSource> source = OpenInPieces(input);
  if (writes) CheckOutputFree(options, target);
  const bool verbose = options.Level == Verbosity::kVerbose;
  const ScannedStream found = DecodeStreamAt(*source, offset, lists && verbose, !lists);
  if (!found.Recognised) throw ENotVortanix();
  const WholeFileDecode& decoded = found.Decoded;
  if (lists) {
    report.Listed.push_back(ListedOf(decoded, offset, decoded.Extent + found.After, found.After));
    AddLastWordWarning(report, options, input, decoded);
    AddVerbose(report, options, input, DetailsLine(decoded));
    return;
  }
  if (decoded.Failure) ThrowFailure(*decoded.Failure);
  AddDecodeWarnings(report, options, input, decoded);
  if (!writes) AddLastWordWarning(report, options, input, decoded);
  if (writes) {
    DeliverOutput(options, input, target, OutputOf(decoded), nullptr, report);
    AddVerbose(report, options, input, Summary(decoded) + " -> " + DisplayName(target));
  } else {
    AddVerbose(report, options, input, "OK, " + Summary(decoded));
  }
}

void AllStreams(const CliOptions& options, const std::string& input, FileReport& report) {
  const bool lists = options.Mode == ToolMode::kList;
  const bool writes = options.Mode == ToolMode::kDecompress;
  if (writes && input == kStandardStream) {
    throw Exception("standard input has no name for the streams to be written beside");
  }
  if (!MayTake(options, input, report)) return;
  const std::unique_ptr<ByteSource> source = OpenInPieces(input);
  // A list needs no outputs.
  const StreamSink each = lists ? StreamSink() : [&](ScannedStream& found) {
    const std::string subject = StreamSubject(input, found.Offset);
    const WholeFileDecode& decoded = found.Decoded;
    if (!found.Recognised || decoded.Failure) {
      AddWarning(report, options, subject,
                 found.Recognised ? decoded.Failure->Message : ENotVortanix().Message());
      return;
    }
    AddDecodeWarnings(report, options, subject, decoded);
    if (!writes) AddLastWordWarning(report, options, subject, decoded);
    if (!writes) return AddNote(report, options, subject, "OK, " + Summary(decoded));
    // One stream that cannot be written does not stop the others.
    try {
      const OutputTarget target = ChooseStreamOutput(options, input, found.Offset);
      CheckOutputFree(options, target);
      DeliverOutput(options, input, target, OutputOf(decoded), nullptr, report);
      AddVerbose(report, options, subject, Summary(decoded) + " -> " + DisplayName(target));
    } catch (const Exception& error) {
      AddError(report, subject, FailureText(error));
    }
  };
  const bool verbose = options.Level == Verbosity::kVerbose;
  const ScanResult scanned = ScanStreams(*source, lists && verbose, each);
  if (scanned.Streams.empty()) throw Exception(std::string(kNoStreamFound));
  if (!lists) return;
  for (const ScannedStream& found : scanned.Streams) {
    if (!found.Recognised) {
      ListedStream row;
      row.Offset = found.Offset;
      row.Compressed = found.After;
      row.After = found.After;
      row.Outcome = OutcomeName(found);
      report.Listed.push_back(row);
      continue;
    }
    const WholeFileDecode& decoded = found.Decoded;
    report.Listed.push_back(
        ListedOf(decoded, found.Offset, decoded.Extent + found.After, found.After));
    const std::string subject = StreamSubject(input, found.Offset);
    AddLastWordWarning(report, options, subject, decoded);
    AddVerbose(report, options, subject, DetailsLine(decoded));
  }
}

}  // namespace

FileReport StreamsOne(const CliOptions& options, const std::string& input) {
  return RunGuarded(input, [&](FileReport& report) {
    if (options.Scan) {
      AllStreams(options, input, report);
    } else {
      OneStream(options, input, report);
    }
  });
}

}  // namespace vortanix
