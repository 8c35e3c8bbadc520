/*
 * Turns a WholeFileDecode into what the decoding tasks report: a warning for each way of decoding
 * it met, the last-word warning, the details line of -l -v and the row of the -l table.
 */
#include "vortanix/decode_report.h"

#include <cstdio>

#include "api/stream_scan.h"

namespace vortanix {
namespace {

// Picks the singular only for exactly one: 1 gives "1 match", while 0 or 2 give "0 matches" or "2
// matches".
std::string Counted(uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

void AddDecodeWarnings(FileReport& report, const CliOptions& options, std::string_view subject,
                       const WholeFileDecode& decoded) {
  if (decoded.Overrun) AddWarning(report, options, subject, kOverrunWarning);
  if (decoded.WrappedOntoHeader) AddWarning(report, options, subject, kWrapWarning);
  if (decoded.BudgetExhausted) AddWarning(report, options, subject, kBudgetWarning);
}

bool EndsInsideLastWord(const WholeFileDecode& decoded) {
  // Words lie at multiples of 4 from the header (at 0 or 32), and the extent
  // is cut at the end of the bytes loaded: it ends inside a word only where
  // the input did.
  return !decoded.Failure && (decoded.Header.Base + decoded.Extent) % 4 != 0;
}

void AddLastWordWarning(FileReport& report, const CliOptions& options, std::string_view subject,
                        const WholeFileDecode& decoded) {
  if (EndsInsideLastWord(decoded)) AddWarning(report, options, subject, kLastWordWarning);
}

std::string StreamSubject(std::string_view input, uint64_t offset) {
  return DisplayName(input) + ": offset " + std::to_string(offset);
}

std::string DetailsLine(const WholeFileDecode& decoded) {
  const HeaderFacts& header = decoded.Header;
  char bytes[16];
  // Three two-digit hex bytes with two spaces take 8 characters plus the terminator, well inside
  // 16.
  std::snprintf(bytes, sizeof(bytes), "%02x %02x %02x", header.Byte8, header.Byte14, header.Byte15);
  std::string line = header.Base == 0 ? "no prefix" : std::to_string(header.Base) + "-byte prefix";
  line += "; header bytes 8, 14, 15: ";
  line += bytes;
  // Token counts appear only when the decode recorded them.
  if (decoded.Tokens) {
    line += "; tokens: " + Counted(decoded.Tokens->Literals, "literal", "literals") + ", " +
            Counted(decoded.Tokens->Matches, "match", "matches");
  }
  line += "; " + Counted(decoded.BlockCrossings, "block crossing", "block crossings");
  return line;
}

ListedStream ListedOf(const WholeFileDecode& decoded, uint64_t offset, uint64_t compressed,
                      uint64_t after) {
  ListedStream row;
  row.Offset = offset;
  row.Header = decoded.Header;
  row.Compressed = compressed;
  row.Extent = decoded.Extent;
  row.After = after;
  row.Outcome = OutcomeName(decoded);
  return row;
}

}  // namespace vortanix
