// vortanix_instructions: one decode of one Vortanix file on one thread, for
// bench/instructions to count its instructions under callgrind.
//
//   vortanix_instructions count FILE.vtx
//     prints "tokens T sequences S": the tokens of the stream and the
//     sequences the executor runs (one a match), from the token trace
//   vortanix_instructions decode FILE.vtx FILE.raw
//     decodes once, on the calling thread alone, and checks the bytes
//
// The two are separate runs, so that the trace (which parses too) adds
// nothing to the instructions of the decode.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_stream.h"
#include "common/errors.h"
#include "contestants.h"
#include "decoder/decoder_state.h"
#include "decoder/token_trace.h"

namespace vortanix::bench {
namespace {

std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw Exception("cannot open " + path);
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    throw Exception("cannot read " + path);
  }
  return bytes;
}

int Count(const std::string& packed_path) {
  const std::vector<uint8_t> file = ReadWhole(packed_path);
  ByteStream image;
  image.Write(file.data(), static_cast<int32_t>(file.size()));
  DecoderState state{};
  const std::optional<HeaderBase> base = PrepareDecoder(image, state);
  if (!base) throw Exception("not a Vortanix file: " + packed_path);
  TokenTrace trace;
  TraceTokens(state, image, *base, trace, DecodeOptions{.Threads = 1});
  const unsigned long long tokens = trace.Literals + trace.Matches;
  std::printf("tokens %llu sequences %llu\n", tokens,
              static_cast<unsigned long long>(trace.Matches));
  return 0;
}

int Decode(const std::string& packed_path, const std::string& raw_path) {
  VortanixDecoder decoder(ReadWhole(packed_path));
  const std::vector<uint8_t> raw = ReadWhole(raw_path);
  const ByteStream output = decoder.Decode(DecodeOptions{.Threads = 1});
  if (static_cast<size_t>(output.Size()) != raw.size() ||
      !std::equal(raw.begin(), raw.end(), output.Data())) {
    throw Exception("the decode does not reproduce " + raw_path);
  }
  return 0;
}

int Run(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "count" && argc == 3) return Count(argv[2]);
  if (mode == "decode" && argc == 4) return Decode(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: vortanix_instructions count FILE.vtx\n"
               "       vortanix_instructions decode FILE.vtx FILE.raw\n");
  return 2;
}

}  // namespace
}  // namespace vortanix::bench

int main(int argc, char** argv) {
  try {
    return vortanix::bench::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vortanix_instructions: %s\n", error.what());
    return 1;
  }
}
