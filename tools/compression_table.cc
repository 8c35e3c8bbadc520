// vortanix_compression_table FILE...: one row of the README's compression
// table per file, in Markdown: name, size, the file with automatic widths
// (the widths chosen and the time), at fixed 16/4 and 20/7 (with times), and
// the greedy parse at 20/7 and 16/4. tools/compression_table builds the
// inputs and adds the gzip column.
//
// Sizes and times are EncodeFile's, its check by decoding included. The
// greedy stream is written from the library's own matches and laid out by
// FileFromStream, as EncodeFile lays out its streams, then decoded back: its
// size is that of a real file, whose last word may lose zero bytes too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_stream.h"
#include "common/errors.h"
#include "decoder/decoder_state.h"
#include "encoder/decode_check.h"
#include "encoder/encoder.h"
#include "encoder/match_finder.h"
#include "encoder/optimal_parse.h"
#include "encoder/stream_limits.h"
#include "encoder/token_writer.h"
#include "platform/posix_files.h"

namespace vortanix {
namespace {

using Clock = std::chrono::steady_clock;

constexpr Widths kNarrowPair{16, 4};
constexpr Widths kWidePair{20, 7};
constexpr const char* kRefused = "refused";

std::string PairText(int distance_bits, int length_bits) {
  return std::to_string(distance_bits) + "/" + std::to_string(length_bits);
}

// "4,432,277 (21/7, 5.73 s)" with automatic widths, "5,572,080 (1.89 s)" at
// a fixed pair, or the refusal.
std::string EncodedCell(std::span<const uint8_t> data, std::optional<Widths> fixed) {
  EncodeOptions options;
  if (fixed) {
    options.DistanceBits = static_cast<uint8_t>(fixed->DistanceBits);
    options.LengthBits = static_cast<uint8_t>(fixed->LengthBits);
  }
  const Clock::time_point start = Clock::now();
  EncodeResult result;
  try {
    result = EncodeFile(data, options);
  } catch (const EncodeError&) {
    return kRefused;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof(seconds), "%.2f s",
                std::chrono::duration<double>(Clock::now() - start).count());
  std::string cell = Grouped(result.File.size()) + " (";
  if (!fixed) cell += PairText(result.DistanceBits, result.LengthBits) + ", ";
  return cell + seconds + ")";
}

// The file of the greedy parse at `widths` from the matches of its window:
// at every position the longest match the widths allow, else a literal.
std::string GreedyCell(std::span<const uint8_t> data, const WindowMatches& matches, Widths widths) {
  const uint32_t size = static_cast<uint32_t>(data.size());
  const uint64_t bits = GreedyParseCost(matches.Length, widths);
  // EncodeFile refuses what the reader would not fetch whole.
  if ((bits + 31) / 32 > StreamLimitFor(size).MaxWords) return kRefused;
  TokenWriter writer(widths, bits);
  uint32_t at = 0;
  for (const Token& token : GreedyTokens(matches.Length, matches.Distance, widths)) {
    writer.Write(token, data[at]);
    at += std::max(token.Length, 1u);
  }
  if (writer.BitCount() != bits) {
    throw Exception("internal error: the greedy stream takes " + std::to_string(writer.BitCount()) +
                    " bits, GreedyParseCost counts " + std::to_string(bits));
  }
  const std::vector<uint8_t> file =
      FileFromStream(std::move(writer).Finish(), size, static_cast<uint8_t>(widths.DistanceBits),
                     static_cast<uint8_t>(widths.LengthBits));
  CheckDecodesTo(file, 0, data);
  return Grouped(file.size());
}

struct GreedyCells {
  std::string Wide;
  std::string Narrow;
};

GreedyCells Greedy(std::span<const uint8_t> data) {
  if (data.size() > kMaxDecompressedSize) return {kRefused, kRefused};
  GreedyCells cells;
  MatchFinder finder(data);
  // Windows wider than the data see the same matches as the narrowest one
  // that reaches back to its start.
  const int wide_window = std::min(kWidePair.DistanceBits, finder.WidestBits());
  const int narrow_window = std::min(kNarrowPair.DistanceBits, finder.WidestBits());
  finder.VisitChosenWindows(wide_window, narrow_window, [&](const WindowMatches& matches) {
    if (matches.DistanceBits == wide_window) cells.Wide = GreedyCell(data, matches, kWidePair);
    if (matches.DistanceBits == narrow_window) {
      cells.Narrow = GreedyCell(data, matches, kNarrowPair);
      return narrow_window - 1;
    }
    return narrow_window;
  });
  return cells;
}

// The text with the one character that would end a cell escaped.
std::string CellText(const std::string& text) {
  std::string cell;
  for (const char c : text) {
    if (c == '|') cell.push_back('\\');
    cell.push_back(c);
  }
  return cell;
}

std::string Row(const std::string& path) {
  ByteStream file;
  LoadFile(path, file);
  const std::span<const uint8_t> data(file.Data(), static_cast<size_t>(file.Size()));
  // Empty data has only the one overrunning match, no parse to compare.
  if (data.empty()) throw Exception(path + ": empty, so there is no parse to compare");
  const std::string cells[] = {CellText(std::filesystem::path(path).filename().string()),
                               Grouped(data.size()), EncodedCell(data, std::nullopt),
                               EncodedCell(data, kNarrowPair), EncodedCell(data, kWidePair)};
  const GreedyCells greedy = Greedy(data);
  std::string row = "|";
  for (const std::string& cell : cells) row += " " + cell + " |";
  return row + " " + greedy.Wide + " | " + greedy.Narrow + " |";
}

}  // namespace
}  // namespace vortanix

int main(int argc, char** argv) {
  constexpr const char* kName = "vortanix_compression_table";
  if (argc < 2) {
    std::cerr << "usage: " << kName << " FILE...\n";
    return 1;
  }
  try {
    for (int k = 1; k < argc; ++k) std::cout << vortanix::Row(argv[k]) << std::endl;
  } catch (const vortanix::Exception& failure) {
    std::cerr << kName << ": " << failure.Message() << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << kName << ": out of memory\n";
    return 1;
  }
  return 0;
}
