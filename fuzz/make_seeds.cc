// Writes the seed corpora of the fuzz targets, or checks the committed ones.
//
//   fuzz_make_seeds REPO            write
//   REPO/fuzz/corpus/{decode,differential,roundtrip,api,cli,scan}/ fuzz_make_seeds --check REPO
//   fail unless every seed there is what this writes fuzz_make_seeds --large DIR     write the
//   inputs too big to fuzz (run once each)
//
// Every decoder seed is decoded along the step-by-step path and must show what
// it is there for (the example results, a wrap, a spent budget, a failure of
// the expected kind), so a change of behaviour cannot silently turn a seed
// into something else. Files already in the corpus that this tool does not
// write (regression inputs from findings) are left alone.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "decode_record.h"
#include "decoder/bit_reader.h"
#include "decoder/decoder_state.h"
#include "decoder/token_decoder.h"
#include "support/crafted_files.h"

namespace vortanix::fuzz {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Deterministic draws, so the seeds are the same on every machine.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33);
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }

 private:
  uint64_t state_;
};

// The tests' file builder: headers, token streams and whole files.
using testing::Concat;
using testing::ExampleFile;
using testing::Header;
using testing::OverrunExampleFile;
using testing::StreamBuilder;
using testing::VortanixFile;

Bytes Text(size_t size, uint32_t seed) {
  static constexpr std::array<std::string_view, 24> kWords = {
      "the",    "stream", "of",   "words", "decoder", "block", "match",  "literal",
      "length", "a",      "bits", "file",  "header",  "ring",  "budget", "is",
      "and",    "to",     "read", "copy",  "output",  "with",  "every",  "token"};
  Lcg rng(seed);
  std::string text;
  while (text.size() < size) {
    text += kWords[rng.Next() % kWords.size()];
    text += rng.Next() % 9 == 0 ? ".\n" : " ";
  }
  text.resize(size);
  return {text.begin(), text.end()};
}

Bytes Noise(size_t size, uint32_t seed) {
  Lcg rng(seed);
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = rng.Byte();
  return bytes;
}

// A small greedy compressor for valid files at given widths (0 to 24): the
// longest earlier match within reach whenever it is cheaper than literals.
Bytes Pack(const Bytes& data, uint8_t distance_bits, uint8_t length_bits) {
  const uint64_t max_distance = uint64_t{1} << distance_bits;
  const uint64_t max_length = (uint64_t{1} << length_bits) + 1;
  const uint64_t match_bits = 1 + uint64_t{distance_bits} + length_bits;
  std::vector<std::vector<uint32_t>> by_pair(65536);
  auto pair_at = [&](size_t i) { return size_t{data[i]} << 8 | data[i + 1]; };
  StreamBuilder stream(distance_bits, length_bits);
  size_t i = 0;
  while (i < data.size()) {
    uint64_t best_length = 0, best_distance = 0;
    if (i + 1 < data.size()) {
      const auto& candidates = by_pair[pair_at(i)];
      // The nearest candidates first, a bounded number of them.
      for (size_t c = candidates.size(), tried = 0; c-- > 0 && tried < 64; ++tried) {
        const uint64_t distance = i - candidates[c];
        if (distance > max_distance) break;
        uint64_t length = 0;
        while (i + length < data.size() && length < max_length &&
               data[i + length] == data[i + length - distance]) {
          ++length;
        }
        if (length > best_length) best_length = length, best_distance = distance;
      }
    }
    const size_t step = best_length >= 2 && match_bits < 9 * best_length ? best_length : 1;
    if (step == 1) {
      stream.Literal(data[i]);
    } else {
      stream.Match(static_cast<uint32_t>(best_distance), static_cast<uint32_t>(best_length));
    }
    for (size_t k = 0; k < step; ++k, ++i) {
      if (i + 1 < data.size()) by_pair[pair_at(i)].push_back(static_cast<uint32_t>(i));
    }
  }
  return VortanixFile(static_cast<uint32_t>(data.size()), stream);
}

// A seed, and what decoding it along the step-by-step path must show.
struct Seed {
  std::string Name;
  Bytes Content;
  std::function<bool(const DecodeRecord&)> Shows;
  std::string Purpose;
};

bool Ends(const DecodeRecord& run, Ending end, const Bytes& output) {
  return run.End == end && static_cast<size_t>(run.Output.Size()) == output.size() &&
         std::equal(output.begin(), output.end(), run.Output.Data());
}

std::vector<Seed> DecoderSeeds(const fs::path& repo) {
  std::vector<Seed> seeds;
  auto add = [&](std::string name, Bytes content, std::string purpose,
                 std::function<bool(const DecodeRecord&)> shows) {
    seeds.push_back({std::move(name), std::move(content), std::move(shows), std::move(purpose)});
  };

  const Bytes abab = {0x61, 0x62, 0x61, 0x62, 0x61, 0x62, 0x61, 0x62, 0x61, 0x62};
  add("example-overlap.vtx", ExampleFile(),
      "literals a, b, then a match of distance 2 and length 8",
      [=](const DecodeRecord& r) { return Ends(r, Ending::kComplete, abab); });
  add("example-overrun.vtx", OverrunExampleFile(), "a literal, then a match that overruns",
      [](const DecodeRecord& r) { return Ends(r, Ending::kOverrun, {0x61}); });
  add("prefix-32.vtx", Concat({Noise(32, 7), ExampleFile()}), "the header behind a 32-byte prefix",
      [=](const DecodeRecord& r) {
        return r.Base == HeaderBase{32} && Ends(r, Ending::kComplete, abab);
      });
  add("magic-at-0-and-32.vtx",
      VortanixFile(Header(4, 4, 4), Concat({Bytes(16, 0xFF), Header(4, 4, 4)})),
      "the magic at both offsets: the header at 0 wins",
      [](const DecodeRecord& r) { return r.Base == HeaderBase{0}; });
  add("run-of-x.vtx", VortanixFile(6, StreamBuilder(1, 3).Literal(0x78).Match(1, 5)),
      "a literal and a match of distance 1 repeating it",
      [](const DecodeRecord& r) { return Ends(r, Ending::kComplete, Bytes(6, 0x78)); });
  add("length-zero-w32.vtx",
      VortanixFile(3, StreamBuilder(32, 32).Literal(0x07).Match(1, 0).Literal(0x08).Literal(0x09)),
      "32-bit length field giving length 0: one byte copied, Remaining kept",
      [](const DecodeRecord& r) {
        return Ends(r, Ending::kComplete, {0x07, 0x07, 0x08, 0x09});
      });
  add("distance-zero-w32.vtx", VortanixFile(8, StreamBuilder(32, 4).Literal(0x41).Match(0, 3)),
      "32-bit distance field giving distance 0: the read fails",
      [](const DecodeRecord& r) { return r.End == Ending::kCorrupt; });
  add("distance-beyond.vtx", VortanixFile(8, StreamBuilder(4, 4).Literal(0x41).Match(2, 2)),
      "a match reaching before the first byte: the read fails",
      [](const DecodeRecord& r) { return r.End == Ending::kCorrupt && r.State.OutPos == 1; });
  {
    StreamBuilder stream(8, 8);
    stream.Literals("size0").Match(1, 202);
    add("size-zero.vtx", VortanixFile(0, stream),
        "size 0: Remaining wraps after the first literal; the first match overruns",
        [](const DecodeRecord& r) { return r.End == Ending::kOverrun && r.Output.Size() == 5; });
  }
  {
    const Bytes data = Text(300, 5);
    Bytes file = Pack(data, 8, 4);
    file.resize(file.size() - 8);
    add("cut-short.vtx", file, "a valid file cut short: the word fetch fails",
        [](const DecodeRecord& r) { return r.End == Ending::kCorrupt; });
  }
  {
    StreamBuilder stream(0, 0);
    stream.Literal('z');
    for (int i = 0; i < 40; ++i) stream.Match(1, 2);
    add("widths-0-0.vtx", VortanixFile(81, stream),
        "widths 0 and 0: every match has distance 1 and length 2",
        [](const DecodeRecord& r) { return Ends(r, Ending::kComplete, Bytes(81, 'z')); });
  }

  {
    // Long matches into an output of several MiB: the fast loop stores them
    // past the caches, from one period of their source.
    StreamBuilder stream(24, 16);
    uint32_t size = 0;
    for (; size < 300; ++size) stream.Literal(static_cast<uint8_t>(size * 7 + size / 13));
    for (const uint32_t distance_field : {0u, 1u, 2u, 15u, 16u, 62u, 99u, 199u, 256u}) {
      for (int i = 0; i < 8; ++i, size += 65537) stream.Match(distance_field + 1, 65537);
      stream.Literal(static_cast<uint8_t>(distance_field));
      ++size;
    }
    for (int i = 0; i < 40; ++i, ++size) stream.Literal(static_cast<uint8_t>(i));
    add("long-matches-large-output.vtx", VortanixFile(size, stream),
        "matches of 64 KiB into a 4.5 MiB output", [=](const DecodeRecord& r) {
          return r.End == Ending::kComplete && r.Output.Size() == static_cast<int64_t>(size);
        });
  }

  // Exotic widths: the shift rule with counts of 32 and more.
  for (const uint8_t width : std::array<uint8_t, 5>{32, 33, 40, 70, 255}) {
    for (const auto& [d, l] :
         std::array<std::pair<uint8_t, uint8_t>, 3>{{{width, width}, {width, 4}, {4, width}}}) {
      Bytes stream = StreamBuilder().Literal('e').Literal('x').Bytes();
      const Bytes noise = Noise(120, 1000u + d * 256u + l);
      stream.insert(stream.end(), noise.begin(), noise.end());
      add("widths-" + std::to_string(d) + "-" + std::to_string(l) + ".vtx",
          VortanixFile(Header(500, d, l), stream), "exotic widths",
          [](const DecodeRecord& r) { return r.End != Ending::kOtherFailure; });
    }
  }

  // Reading wraps to the header where size + 16, rounded up to 32, is a whole
  // block: 32,752 bytes of literals run past the first block.
  {
    // One literal more than the block holds: its last bit comes from the
    // header, read again after the wrap.
    const Bytes text = Text(32752, 9);
    const size_t literals = (kBlockSize - kHeaderSize) * 8 / 9 + 1;
    StreamBuilder stream;
    for (size_t i = 0; i < literals; ++i) stream.Literal(text[i]);
    Bytes body = stream.Bytes();
    body.resize(kBlockSize - kHeaderSize);
    add("wrap.vtx", VortanixFile(Header(32752, 0, 0), body), "reading wraps back to the header",
        [](const DecodeRecord& r) {
          return ReaderWrapped(r.State) && r.End != Ending::kOtherFailure;
        });
    add("wrap-prefix-32.vtx", VortanixFile(Header(32740, 0, 0), body, Noise(32, 8)),
        "the wrap with the header at 32", [](const DecodeRecord& r) {
          return r.Base == HeaderBase{32} && ReaderWrapped(r.State) &&
                 r.End != Ending::kOtherFailure;
        });
  }

  // Valid files at ordinary widths, for long runs of the fast loop.
  const Bytes text = Text(3000, 1);
  Bytes mixed = Text(1200, 2);
  const Bytes noise = Noise(400, 3);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  for (size_t i = 0; i < 600; ++i) mixed.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0 : i / 7));
  for (const auto& [d, l] : std::array<std::pair<uint8_t, uint8_t>, 10>{{{0, 0},
                                                                         {1, 1},
                                                                         {4, 4},
                                                                         {8, 4},
                                                                         {10, 2},
                                                                         {3, 12},
                                                                         {12, 6},
                                                                         {16, 8},
                                                                         {20, 20},
                                                                         {24, 24}}}) {
    const std::string widths = std::to_string(d) + "-" + std::to_string(l);
    add("text-" + widths + ".vtx", Pack(text, d, l), "valid text file",
        [=](const DecodeRecord& r) { return Ends(r, Ending::kComplete, text); });
    add("mixed-" + widths + ".vtx", Pack(mixed, d, l), "valid file of text, noise and runs",
        [=](const DecodeRecord& r) { return Ends(r, Ending::kComplete, mixed); });
  }

  // Incompressible data at LengthBits 0, where every match is 2 bytes: the
  // fast loop's groups of short tokens, once the output outgrows the
  // distances.
  {
    const Bytes random = Noise(9000, 21);
    add("noise-12-0.vtx", Pack(random, 12, 0), "noise at widths 12/0, matches of 2 bytes",
        [=](const DecodeRecord& r) { return Ends(r, Ending::kComplete, random); });
  }

  // The bundled sample, as it is.
  const fs::path samples = repo / "samples";
  if (fs::is_directory(samples)) {
    for (const auto& entry : fs::directory_iterator(samples)) {
      if (entry.path().extension() != ".vtx") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      Bytes content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      add("sample-" + entry.path().filename().string(), std::move(content), "bundled sample",
          [](const DecodeRecord& r) { return r.End == Ending::kComplete; });
    }
  }
  std::sort(seeds.begin(), seeds.end(),
            [](const Seed& a, const Seed& b) { return a.Name < b.Name; });
  return seeds;
}

// Byte 0 is DistanceBits and byte 1 LengthBits (each modulo 25), then data.
std::vector<Seed> RoundTripSeeds() {
  std::vector<Seed> seeds;
  auto add = [&](std::string name, uint8_t d, uint8_t l, const Bytes& data, std::string purpose) {
    seeds.push_back({std::move(name), Concat({{d, l}, data}), nullptr, std::move(purpose)});
  };
  add("empty-4-4.bin", 4, 4, {}, "no data: one overrunning match");
  add("abab-4-4.bin", 4, 4, {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'}, "a short pattern");
  add("run-0-0.bin", 0, 0, Bytes(300, 'a'), "a run at widths 0 and 0");
  add("text-18-8.bin", 18, 8, Text(2000, 11), "text");
  add("text-24-24.bin", 24, 24, Text(1500, 12), "the widest widths");
  add("noise-8-8.bin", 8, 8, Noise(500, 13), "data that does not compress");
  {
    Bytes pattern;
    for (int i = 0; i < 1500; ++i) pattern.push_back(static_cast<uint8_t>((i * i) >> 3));
    add("pattern-12-5.bin", 12, 5, pattern, "a binary pattern");
  }
  // Sizes whose reading wraps after the first block: the stream has to fit
  // into it, which compressible data does and noise at 9 bits a byte cannot.
  add("wrap-band-text-15-8.bin", 15, 8, Text(32735, 14), "wrap band, fits");
  add("wrap-band-noise-0-0.bin", 0, 0, Noise(32735, 15), "wrap band, must be refused");
  return seeds;
}

// fuzz_api's: byte 0 even, then a file for Decode; byte 0 odd, then flags,
// a pair of widths, a prefix where flag 0 says so, and the data to encode.
std::vector<Seed> ApiSeeds(const std::vector<Seed>& decoder_seeds) {
  std::vector<Seed> seeds;
  for (const Seed& seed : decoder_seeds) {
    if (seed.Content.size() > 65536) continue;
    seeds.push_back({"decode-" + seed.Name, Concat({{0}, seed.Content}), nullptr, seed.Purpose});
  }
  // Bit 1 of byte 0: DecodeAt the first magic after the start, too.
  seeds.push_back({"decode-at-offset.bin", Concat({{2}, Noise(77, 50), ExampleFile()}), nullptr,
                   "a file 77 bytes into another"});
  seeds.push_back({"decode-at-offset-overrun.bin",
                   Concat({{2}, ExampleFile(), Noise(5, 51), OverrunExampleFile()}), nullptr,
                   "a file behind another"});
  auto add = [&](std::string name, uint8_t flags, uint8_t d, uint8_t l, const Bytes& data,
                 std::string purpose) {
    Bytes header_bytes;
    if ((flags & 32) != 0) header_bytes = {0x12, 0x34, 0x56};
    Bytes prefix;
    if ((flags & 1) != 0) prefix = Noise(32, 40u + flags);
    seeds.push_back({std::move(name), Concat({{1, flags, d, l}, header_bytes, prefix, data}),
                     nullptr, std::move(purpose)});
  };
  add("encode-empty.bin", 0, 4, 4, {}, "no data, automatic widths");
  add("encode-text.bin", 0, 16, 4, Text(2000, 31), "text, automatic widths against 16/4");
  add("encode-text-prefix.bin", 1, 12, 6, Text(1500, 32), "text behind a prefix");
  add("encode-distance-fixed.bin", 2, 9, 3, Text(1200, 33), "the distance width fixed");
  add("encode-length-fixed.bin", 4, 20, 2, Noise(600, 34), "the length width fixed, noise");
  add("encode-magic-prefix.bin", 1 | 8, 8, 8, Text(300, 35), "a prefix that begins with the magic");
  add("encode-wide-widths.bin", 16, 3, 3, Text(300, 36), "widths out of range");
  add("encode-wrap-band.bin", 0, 15, 8, Text(32735, 37), "the wrap band of the first block");
  add("encode-header-bytes.bin", 32 | 1, 10, 4, Text(800, 38), "header bytes 8, 14 and 15");
  return seeds;
}

// fuzz_cli's: command lines of the README, the arguments separated by zero
// bytes.
std::vector<Seed> CliSeeds() {
  std::vector<Seed> seeds;
  auto add = [&](std::string name, std::vector<std::string_view> args) {
    Bytes content;
    for (size_t i = 0; i < args.size(); ++i) {
      if (i > 0) content.push_back(0);
      content.insert(content.end(), args[i].begin(), args[i].end());
    }
    seeds.push_back({std::move(name), std::move(content), nullptr, "a command line"});
  };
  add("compress.bin", {"notes.txt"});
  add("decompress.bin", {"-d", "notes.txt.vtx"});
  add("test-many.bin", {"-t", "a.vtx", "b.vtx", "-v"});
  add("list.bin", {"-l", "--", "-a.vtx", "b"});
  add("grouped.bin", {"-dcf", "a.vtx", "-kvT4", "b.vtx"});
  add("values.bin", {"-oout", "--threads=4", "--distance-bits", "12", "--length-bits=3", "in"});
  add("prefix.bin", {"--prefix", "head.bin", "--dec", "--uncompress", "x.vtx", "-"});
  add("refused-o-c.bin", {"-o", "out", "-c", "in"});
  add("refused-rm-t.bin", {"--rm", "-t", "in.vtx"});
  add("help.bin", {"-h", "-o", "x", "-c"});
  add("out-of-range.bin", {"-T", "1025", "--distance-bits=25"});
  return seeds;
}

// fuzz_scan's: containers with streams at odd offsets between bytes without
// a magic, a false magic, a stream cut short, one too short to hold a header.
std::vector<Seed> ScanSeeds(const std::vector<Seed>& decoder_seeds) {
  std::vector<Seed> seeds;
  auto add = [&](std::string name, Bytes content) {
    seeds.push_back({std::move(name), std::move(content), nullptr, "a container"});
  };
  const Bytes magic(std::begin(kMagic), std::end(kMagic));
  add("two-streams.bin",
      Concat({Noise(13, 60), ExampleFile(), Noise(101, 61), OverrunExampleFile(), Noise(7, 62)}));
  add("false-magic.bin", Concat({Noise(50, 63), magic, Noise(60, 64), ExampleFile()}));
  Bytes cut = ExampleFile();
  cut.resize(cut.size() - 3);
  add("cut-short.bin", Concat({Noise(9, 65), cut}));
  add("magic-at-end.bin", Concat({Noise(30, 66), magic, Noise(20, 67)}));
  add("adjacent.bin", Concat({ExampleFile(), ExampleFile(), ExampleFile()}));
  for (const Seed& seed : decoder_seeds) {
    if (seed.Name.starts_with("mixed-") || seed.Name == "wrap.vtx" ||
        seed.Name == "size-zero.vtx" || seed.Name == "distance-beyond.vtx") {
      add("in-" + seed.Name, Concat({Noise(31, 68), seed.Content, Noise(17, 69)}));
    }
  }
  return seeds;
}

// Too big for a fuzzing corpus: each is run once through the targets.
std::vector<Seed> LargeSeeds() {
  std::vector<Seed> seeds;
  // More stream than 255 block crossings fetch, at widths whose matches of
  // zeros add 2 bytes per 25 bits: the budget runs out long before the size.
  for (const uint32_t size : {kMaxDecompressedSize, kMaxDecompressedSize - 1}) {
    StreamBuilder stream;
    stream.Literal('b');
    Bytes body = stream.Bytes();
    body.resize(255 * kBlockSize, 0);
    seeds.push_back({"budget-spent-" + std::to_string(size % 2 == 0 ? 0 : 1) + ".vtx",
                     VortanixFile(Header(size, 0, 24), body),
                     [](const DecodeRecord& r) {
                       return ReaderExhausted(r.State) &&
                              (r.End == Ending::kComplete || r.End == Ending::kOverrun);
                     },
                     "the block budget spent"});
  }
  return seeds;
}

bool CheckShows(const Seed& seed) {
  if (!seed.Shows) return true;
  const DecodeRecord run = RecordDecode(seed.Content, DecodePath::kExact);
  if (seed.Shows(run)) return true;
  std::fprintf(stderr, "fuzz_make_seeds: %s does not show %s (it ends with %s)\n",
               seed.Name.c_str(), seed.Purpose.c_str(), std::string(EndingName(run.End)).c_str());
  return false;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const fs::path& path, const Bytes& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()),
            static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

// Writes (or, with `check`, compares) `seeds` into `dir`; false on any fault.
bool Place(const std::vector<Seed>& seeds, const fs::path& dir, bool check) {
  bool ok = true;
  if (!check) fs::create_directories(dir);
  for (const Seed& seed : seeds) {
    ok = CheckShows(seed) && ok;
    const fs::path path = dir / seed.Name;
    if (check) {
      if (!fs::exists(path) || ReadFile(path) != seed.Content) {
        std::fprintf(stderr, "fuzz_make_seeds: %s is missing or stale; rerun fuzz_make_seeds\n",
                     path.c_str());
        ok = false;
      }
    } else if (!WriteFile(path, seed.Content)) {
      std::fprintf(stderr, "fuzz_make_seeds: cannot write %s\n", path.c_str());
      ok = false;
    }
  }
  return ok;
}

int Main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--large") {
    return Place(LargeSeeds(), args[1], false) ? 0 : 1;
  }
  const bool check = args.size() == 2 && args[0] == "--check";
  if (!(args.size() == 1 && args[0][0] != '-') && !check) {
    std::fprintf(stderr, "usage: fuzz_make_seeds [--check] REPO | --large DIR\n");
    return 2;
  }
  const fs::path repo = args.back();
  const fs::path corpus = repo / "fuzz" / "corpus";
  const std::vector<Seed> decoder_seeds = DecoderSeeds(repo);
  bool ok = Place(decoder_seeds, corpus / "decode", check);
  ok = Place(decoder_seeds, corpus / "differential", check) && ok;
  ok = Place(RoundTripSeeds(), corpus / "roundtrip", check) && ok;
  ok = Place(ApiSeeds(decoder_seeds), corpus / "api", check) && ok;
  ok = Place(CliSeeds(), corpus / "cli", check) && ok;
  ok = Place(ScanSeeds(decoder_seeds), corpus / "scan", check) && ok;
  if (ok)
    std::printf("fuzz_make_seeds: %s %s\n", check ? "seeds up to date in" : "seeds written to",
                corpus.c_str());
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace vortanix::fuzz

int main(int argc, char** argv) {
  return vortanix::fuzz::Main(argc, argv);
}
