// vortanix_bench: the project's decoder against zlib, LZ4 and memcpy on the
// same corpora, each benchmark reporting the decoded bytes it produced.
//
//   vortanix_bench [benchmark flags] [--corpus_dir=DIR] [--corpora=a,b,...]
//                  [--rebuild_corpora]
//
// Every contestant is checked once, before any timing, to reproduce the
// original bytes; a contestant that does not stops the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "contestants.h"
#include "corpus_sources.h"
#include "corpus_store.h"
#include "decoder/decoder_state.h"

#ifndef VORTANIX_BENCH_CORPUS_DIR
// The cache directory used when the build does not define one; --corpus_dir overrides it at run
// time.
#define VORTANIX_BENCH_CORPUS_DIR "corpus"
#endif

namespace vortanix::bench {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

struct Recipe {
  const char* Name;
  std::vector<uint8_t> (*Build)(size_t);
  size_t Size;
};

// Lists the corpora in run order, with their builders and requested sizes; LoadOrBuildCorpus may
// still cut the size of runs to fit. These names are also the only values --corpora accepts.
constexpr Recipe kRecipes[] = {
    {"text", BuildTextCorpus, 8 * kMiB},
    {"mixed", BuildMixedCorpus, 12 * kMiB},
    {"literal", BuildLiteralCorpus, 6 * kMiB},
    {"runs", BuildRunsCorpus, kMaxDecompressedSize},
};

struct Flags {
  std::string CorpusDir = VORTANIX_BENCH_CORPUS_DIR;
  std::vector<std::string> Corpora;  // empty: all
  bool RebuildCorpora = false;
};

// Everything the benchmarks of one corpus need, prepared before any timing.
struct Contest {
  Corpus Data;
  std::vector<uint8_t> Deflated;
  std::vector<uint8_t> Lz4;
  VortanixDecoder Decoder;

  // Data is declared first, so it is built before the initializers that read Data.Raw and
  // Data.Packed; both compressed forms are made once here, outside timing.
  explicit Contest(Corpus corpus)
      : Data(std::move(corpus)),
        Deflated(DeflateLevel6(Data.Raw)),
        Lz4(Lz4Compress(Data.Raw)),
        Decoder(Data.Packed) {}
};

std::span<const uint8_t> Bytes(const ByteStream& stream) {
  return {stream.Data(), static_cast<size_t>(stream.Size())};
}
std::span<const uint8_t> Bytes(const Buffer& buffer) {
  return buffer.View();
}

// Empty items are dropped, so "text,,runs" and "text,runs," both give two names.
std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> items;
  std::istringstream in{std::string(list)};
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// Runs after benchmark::Initialize has removed the flags it recognizes from argv, so only this
// program's flags should be left; any other argument throws.
Flags ParseFlags(int argc, char** argv) {
  Flags flags;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--corpus_dir=")) {
      flags.CorpusDir = std::string(arg.substr(std::strlen("--corpus_dir=")));
    } else if (arg.starts_with("--corpora=")) {
      flags.Corpora = SplitList(arg.substr(std::strlen("--corpora=")));
      for (const std::string& name : flags.Corpora) {
        if (std::none_of(std::begin(kRecipes), std::end(kRecipes),
                         [&](const Recipe& r) { return name == r.Name; })) {
          throw Exception("unknown corpus '" + name + "' (text, mixed, literal, runs)");
        }
      }
    } else if (arg == "--rebuild_corpora") {
      flags.RebuildCorpora = true;
    } else {
      throw Exception("unknown argument '" + std::string(arg) + "'");
    }
  }
  return flags;
}

// The four-iterator equal also compares lengths, so an output that is too short or too long fails
// as well.
void Verify(std::string_view contestant, const Corpus& corpus, std::span<const uint8_t> got) {
  if (!std::equal(got.begin(), got.end(), corpus.Raw.begin(), corpus.Raw.end())) {
    throw Exception(std::string(contestant) + " does not reproduce corpus " + corpus.Name);
  }
}

void Describe(const Contest& contest) {
  const Corpus& c = contest.Data;
  std::fprintf(stderr,
               "corpus %-7s %9zu bytes; vortanix %9zu bytes (DistanceBits %u, LengthBits %u); "
               "zlib -6 %9zu bytes; LZ4 %9zu bytes\n",
               c.Name.c_str(), c.Raw.size(), c.Packed.size(), c.DistanceBits, c.LengthBits,
               contest.Deflated.size(), contest.Lz4.size());
  // The sizes are also added to the benchmark context, so they appear with the results and not
  // only on stderr.
  benchmark::AddCustomContext(
      "corpus/" + c.Name,
      "size=" + std::to_string(c.Raw.size()) + " packed=" + std::to_string(c.Packed.size()) +
          " distance_bits=" + std::to_string(c.DistanceBits) + " length_bits=" +
          std::to_string(c.LengthBits) + " zlib6=" + std::to_string(contest.Deflated.size()) +
          " lz4=" + std::to_string(contest.Lz4.size()));
}

// Registers BM_<contestant>/<corpus>. `decode` allocates and fills a new
// output each time, inside the timed region. Wall-clock time, since the
// decoder's default path runs on several threads.
template <typename Decode>
void Register(const std::string& contestant, const Contest& contest, Decode decode) {
  // Each contestant is decoded and checked once, at registration, before any benchmark runs; a
  // mismatch throws and ends the run.
  Verify(contestant, contest.Data, Bytes(decode()));
  const auto decoded_bytes = static_cast<int64_t>(contest.Data.Raw.size());
  benchmark::RegisterBenchmark(
      ("BM_" + contestant + "/" + contest.Data.Name).c_str(),
      [decode, decoded_bytes](benchmark::State& state) {
        for (auto _ : state) {
          auto output = decode();
          // DoNotOptimize on the data pointer and ClobberMemory keep the compiler from discarding
          // the decode as unused.
          benchmark::DoNotOptimize(Bytes(output).data());
          benchmark::ClobberMemory();
        }
        // Counts decoded bytes per iteration, so the reported rate is output throughput for every
        // contestant alike.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * decoded_bytes);
      })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void RegisterContest(Contest& contest) {
  const Corpus& corpus = contest.Data;
  // DecodeOptions{} selects the default path, which may use several threads; the next two
  // registrations fix one thread and the exact path.
  Register("Decode", contest, [&contest] { return contest.Decoder.Decode(DecodeOptions{}); });
  Register("DecodeOneThread", contest,
           [&contest] { return contest.Decoder.Decode(DecodeOptions{.Threads = 1}); });
  Register("DecodeExact", contest, [&contest] {
    return contest.Decoder.Decode(DecodeOptions{.Path = DecodePath::kExact});
  });
  Register("ZlibInflate", contest,
           [&contest, &corpus] { return Inflate(contest.Deflated, corpus.Raw.size()); });
  Register("Lz4Decompress", contest,
           [&contest, &corpus] { return Lz4Decompress(contest.Lz4, corpus.Raw.size()); });
  Register("Memcpy", contest, [&corpus] { return CopyBytes(corpus.Raw); });
}

int Run(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Flags flags = ParseFlags(argc, argv);
  benchmark::AddCustomContext("corpus_dir", flags.CorpusDir);
  // Contests are held by unique_ptr because the registered lambdas keep references into them;
  // moving a Contest while the vector grows would leave those references dangling.
  std::vector<std::unique_ptr<Contest>> contests;
  for (const Recipe& recipe : kRecipes) {
    // An empty list means all corpora; otherwise unnamed recipes are skipped, and the kRecipes
    // order holds whatever the order of the list.
    if (!flags.Corpora.empty() &&
        std::find(flags.Corpora.begin(), flags.Corpora.end(), recipe.Name) == flags.Corpora.end()) {
      continue;
    }
    // Each corpus is loaded or built, described and registered before the next, so every check has
    // run before any timing starts.
    contests.push_back(std::make_unique<Contest>(LoadOrBuildCorpus(
        recipe.Name, recipe.Build, recipe.Size, flags.CorpusDir, flags.RebuildCorpora)));
    Describe(*contests.back());
    RegisterContest(*contests.back());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace
}  // namespace vortanix::bench

// Any exception, including a failed check or a bad flag, is printed and gives exit status 1.
int main(int argc, char** argv) {
  try {
    return vortanix::bench::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vortanix_bench: %s\n", error.what());
    return 1;
  }
}
