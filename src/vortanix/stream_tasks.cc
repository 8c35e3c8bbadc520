/*
 * Decodes the Vortanix streams that sit inside a larger file and turns them into -l rows, -t notes
 * or -d output files: either the one stream at --offset, or every stream a --scan finds.
 * StreamsOne runs the work under RunGuarded and picks OneStream or AllStreams by options.Scan.
 * OneStream throws on an unrecognised or failed stream, which ends the file. AllStreams gives
 * ScanEachStream a callback that records each stream and carries on past failures. In a scan, -l
 * rows pass through PendingRows until the bytes after them are known, and the report goes to the
 * outlet whenever 256 lines and rows have gathered.
 */
#include "vortanix/stream_tasks.h"

#include <deque>
#include <functional>
#include <optional>
#include <queue>
#include <span>
#include <utility>
#include <vector>

#include "api/stream_scan.h"
#include "common/errors.h"
#include "vortanix/decode_report.h"
#include "vortanix/task_io.h"

namespace vortanix {
namespace {

// A view over the decoded bytes rather than a copy, so it is valid only while `decoded` lives.
std::span<const uint8_t> OutputOf(const WholeFileDecode& decoded) {
  return {decoded.Output.Data(), static_cast<size_t>(decoded.Output.Size())};
}

// For example "extent 1200 -> 4096 bytes, widths 12/4".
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
  // Dereferenced without a check: OneStream runs only when --scan is off, and in that case
  // --offset must have been given.
  const uint64_t offset = *options.Offset;
  const bool lists = options.Mode == ToolMode::kList;
  const bool writes = options.Mode == ToolMode::kDecompress;
  // The target is chosen before anything is read, so a refused output path throws before any
  // decoding is done.
  const OutputTarget target = writes ? ChooseStreamOutput(options, input, offset) : OutputTarget{};
  if (!MayTake(options, input, report)) return;
  const std::unique_ptr<ByteSource> source = OpenInPieces(input);
  // Checked before decoding, so that an output already in the way costs no decoding work.
  if (writes) CheckOutputFree(options, target);
  const bool verbose = options.Level == Verbosity::kVerbose;
  const ScannedStream found = DecodeStreamAt(*source, offset, lists && verbose, !lists);
  if (!found.Recognised) throw ENotVortanix();
  const WholeFileDecode& decoded = found.Decoded;
  if (lists) {
    // Here the decode itself reports the bytes after the stream, so the row is complete at once.
    // For example, an extent of 1000 with After 24 gives a compressed size of 1024.
    report.Listed.push_back(ListedOf(decoded, offset, decoded.Extent + found.After, found.After));
    AddLastWordWarning(report, options, input, decoded);
    AddVerbose(report, options, input, DetailsLine(decoded));
    return;
  }
  // Listing has returned above, so a failed decode still gets its -l row. For -t and -d the
  // failure ends the file here.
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

// The -l rows of a scan, each handed on once the bytes after it are known:
// they run to the first stream found at or after its end, so a row waits
// while streams are found inside its extent, and rows leave in offset order.
class PendingRows {
 public:
  // A stream found at `offset`: every row that ends there or before is done.
  void SettleUpTo(uint64_t offset) {
    // by_end_ yields rows in order of their end, not their offset. For example, row A at 0 with
    // extent 500 and row B at 100 with extent 50: a stream found at 150 settles B with After 0,
    // and a stream at 600 settles A with After 100.
    while (!by_end_.empty() && by_end_.top().first <= offset) {
      const auto [end, number] = by_end_.top();
      by_end_.pop();
      // Rows are numbered from zero in the order they are added, and first_ counts the rows
      // already taken. A row leaves rows_ only once it is settled, so any number still in the heap
      // indexes the deque.
      Pending& pending = rows_[number - first_];
      // The loop condition guarantees end <= offset, so this subtraction cannot wrap.
      pending.Row.After = offset - end;
      pending.Row.Compressed = pending.Row.Extent + pending.Row.After;
      pending.Settled = true;
    }
  }

  void Add(ListedStream row) {
    const uint64_t end = row.Offset + row.Extent;
    // The new row's number equals the count of all rows added so far.
    by_end_.emplace(end, first_ + rows_.size());
    rows_.push_back({std::move(row), false});
  }

  // Moves the rows that are done, up to the first that is not, to `out`.
  void TakeSettled(std::vector<ListedStream>& out) {
    // Rows leave in the order they were added, so one unsettled row holds back every row behind
    // it, as A holds back B in the example above.
    while (!rows_.empty() && rows_.front().Settled) {
      out.push_back(std::move(rows_.front().Row));
      rows_.pop_front();
      ++first_;
    }
  }

 private:
  struct Pending {
    ListedStream Row;
    bool Settled;
  };
  using EndAndNumber = std::pair<uint64_t, uint64_t>;

  std::deque<Pending> rows_;
  uint64_t first_ = 0;  // the number of rows_.front()
  // A min-heap on (end, number), because of std::greater.
  std::priority_queue<EndAndNumber, std::vector<EndAndNumber>, std::greater<>> by_end_;
};

// Lines and rows gathered before they go to the outlet: a bound on memory,
// large enough that the outlet is seldom called.
constexpr size_t kOutletEvery = 256;

void AllStreams(const CliOptions& options, const std::string& input, const ReportOutlet& outlet,
                FileReport& report) {
  const bool lists = options.Mode == ToolMode::kList;
  const bool writes = options.Mode == ToolMode::kDecompress;
  // With standard input there is no FILE to build FILE.<offset> from, so -d is refused before
  // anything is read.
  if (writes && input == kStandardStream) {
    throw Exception("standard input has no name for the streams to be written beside");
  }
  if (!MayTake(options, input, report)) return;
  const std::unique_ptr<ByteSource> source = OpenInPieces(input);
  const bool verbose = options.Level == Verbosity::kVerbose;
  PendingRows pending;
  uint64_t found_count = 0;
  const auto listed = [&](ScannedStream& found) {
    // Each found stream, recognised or not, first closes every row that ends at or before its
    // offset.
    pending.SettleUpTo(found.Offset);
    pending.TakeSettled(report.Listed);
    if (!found.Recognised) {
      ListedStream row;
      row.Offset = found.Offset;
      row.Outcome = OutcomeName(found);
      pending.Add(std::move(row));
      return;
    }
    // After and Compressed start at zero and are filled in by SettleUpTo.
    pending.Add(ListedOf(found.Decoded, found.Offset, 0, 0));
    const std::string subject = StreamSubject(input, found.Offset);
    AddLastWordWarning(report, options, subject, found.Decoded);
    AddVerbose(report, options, subject, DetailsLine(found.Decoded));
  };
  const auto decoded_one = [&](ScannedStream& found) {
    const std::string subject = StreamSubject(input, found.Offset);
    const WholeFileDecode& decoded = found.Decoded;
    // Unlike OneStream, a failure here is a warning for this stream's offset, and the scan goes
    // on.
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
  const uint64_t size =
      ScanEachStream(*source, lists && verbose, !lists, [&](ScannedStream& found) {
        ++found_count;
        if (lists) {
          listed(found);
        } else {
          decoded_one(found);
        }
        // The count covers only lines and rows already in the report; rows still held in
        // PendingRows do not count toward the 256.
        if (outlet && report.Lines.size() + report.Listed.size() >= kOutletEvery) outlet(report);
      });
  // Thrown only after the whole input has been scanned.
  if (found_count == 0) throw Exception(std::string(kNoStreamFound));
  // The value ScanEachStream returns serves as the end of the data for the last rows. For example,
  // a last row ending at 900 with a size of 1000 gets After 100.
  pending.SettleUpTo(size);
  pending.TakeSettled(report.Listed);
}

}  // namespace

FileReport StreamsOne(const CliOptions& options, const std::string& input,
                      const ReportOutlet& outlet) {
  return RunGuarded(input, [&](FileReport& report) {
    if (options.Scan) {
      AllStreams(options, input, outlet, report);
    } else {
      OneStream(options, input, report);
    }
  });
}

}  // namespace vortanix
