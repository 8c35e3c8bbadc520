// vortanix_compression_table: the parts of the README's compression table
// that need the project's own code; tools/compression_table runs it and
// times the tools.
//
//   vortanix_compression_table inputs DIR   writes the table's inputs into
//       DIR, built by the benchmark's corpus code, and prints a line
//       "NAME<TAB>LABEL" for each
//   vortanix_compression_table greedy FILE...   prints a line
//       "FILE<TAB>SIZE AT 20/7<TAB>SIZE AT 16/4" for each: the file of the
//       greedy parse, for comparison with the optimal one
//
// The greedy stream is written from the library's own matches and laid out
// by FileFromStream, as EncodeFile lays out its streams, then decoded back:
// its size is that of a real file, in whole words.
#include <algorithm>
#include <iostream>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "common/byte_stream.h"
#include "common/errors.h"
#include "corpus_sources.h"
#include "decoder/decoder_state.h"
#include "encoder/decode_check.h"
#include "encoder/encoder.h"
#include "encoder/match_finder.h"
#include "encoder/optimal_parse.h"
#include "encoder/stream_limits.h"
#include "encoder/token_writer.h"
#include "platform/atomic_save.h"
#include "platform/input_open.h"

namespace vortanix {
namespace {

constexpr Widths kNarrowPair{16, 4};
constexpr Widths kWidePair{20, 7};
constexpr const char* kRefused = "refused";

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

struct TableInput {
  const char* Name;
  const char* Label;
  std::vector<uint8_t> (*Build)(size_t);
  size_t Size;
};

constexpr size_t kSampleSize = 6'000'000;

constexpr TableInput kInputs[] = {
    {"mix", "mix: documentation, headers, /usr/bin", bench::BuildSystemMix, kMaxDecompressedSize},
    {"doc", "/usr/share/doc text", bench::BuildDocumentationText, kSampleSize},
    {"include", "/usr/include headers", bench::BuildHeaderText, kSampleSize},
    {"bin", "/usr/bin binaries", bench::BuildProgramBinaries, kSampleSize},
    {"GPL-3", "GPL-3", bench::BuildLicenseText, kSampleSize},
};

void WriteInputs(const std::string& directory) {
  for (const TableInput& input : kInputs) {
    const std::vector<uint8_t> data = input.Build(input.Size);
    // Empty data has only the one overrunning match, no parse to compare.
    if (data.empty()) {
      std::cerr << "vortanix_compression_table: no data for " << input.Label
                << " on this machine; left out\n";
      continue;
    }
    SaveFile(directory + "/" + input.Name, data.data(), data.size());
    std::cout << input.Name << '\t' << input.Label << std::endl;
  }
}

void PrintGreedy(const std::string& path) {
  ByteStream file;
  LoadFile(path, file);
  const std::span<const uint8_t> data(file.Data(), static_cast<size_t>(file.Size()));
  if (data.empty()) throw Exception(path + ": empty, so there is no parse to compare");
  const GreedyCells greedy = Greedy(data);
  std::cout << path << '\t' << greedy.Wide << '\t' << greedy.Narrow << std::endl;
}

}  // namespace
}  // namespace vortanix

int main(int argc, char** argv) {
  constexpr const char* kName = "vortanix_compression_table";
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "inputs" && argc == 3) || (mode == "greedy" && argc > 2))) {
    std::cerr << "usage: " << kName << " inputs DIR | greedy FILE...\n";
    return 1;
  }
  try {
    if (mode == "inputs") {
      vortanix::WriteInputs(argv[2]);
    } else {
      for (int k = 2; k < argc; ++k) vortanix::PrintGreedy(argv[k]);
    }
  } catch (const vortanix::Exception& failure) {
    std::cerr << kName << ": " << failure.Message() << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << kName << ": out of memory\n";
    return 1;
  }
  return 0;
}
