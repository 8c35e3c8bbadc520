// Containers made in the test: Vortanix streams at odd offsets between bytes
// that hold no magic, with the rows a scan must give for them. The expected
// offsets, extents and outcomes come from how each piece was made: an extent
// is the header and every word that the piece's tokens fill, since the
// decoder fetches exactly those. Depends on nothing of the project.
#ifndef VORTANIX_TESTS_SUPPORT_CONTAINER_FILES_H_
#define VORTANIX_TESTS_SUPPORT_CONTAINER_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "support/crafted_files.h"
#include "support/edge_files.h"

namespace vortanix::container {

struct ExpectedStream {
  uint64_t Offset = 0;
  uint32_t Extent = 0;
  uint64_t After = 0;
  std::string Outcome;
  uint32_t DecompressedSize = 0;
};

struct Container {
  std::string Bytes;
  std::vector<ExpectedStream> Streams;
};

// Deterministic bytes without a "V", so that no magic can start in them.
inline std::string Filler(size_t count, uint64_t seed) {
  std::string bytes(count, '\0');
  for (char& byte : bytes) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    byte = static_cast<char>(seed >> 56);
    if (byte == 'V') byte = 'v';
  }
  return bytes;
}

class ContainerBuilder {
 public:
  ContainerBuilder& Bytes(const std::string& bytes) {
    container_.Bytes += bytes;
    return *this;
  }
  ContainerBuilder& Filler(size_t count) { return Bytes(container::Filler(count, ++seed_)); }
  ContainerBuilder& Stream(const std::string& file, uint32_t extent, const std::string& outcome,
                           uint32_t decompressed_size) {
    container_.Streams.push_back({container_.Bytes.size(), extent, 0, outcome, decompressed_size});
    return Bytes(file);
  }
  // Each stream's After runs to the next offset at or behind its end.
  Container Build() const {
    Container built = container_;
    for (size_t i = 0; i < built.Streams.size(); ++i) {
      const uint64_t end = built.Streams[i].Offset + built.Streams[i].Extent;
      uint64_t next = built.Bytes.size();
      for (size_t j = i + 1; j < built.Streams.size(); ++j) {
        if (built.Streams[j].Offset >= end) {
          next = built.Streams[j].Offset;
          break;
        }
      }
      built.Streams[i].After = next - end;
    }
    return built;
  }

 private:
  Container container_;
  uint64_t seed_ = 0;
};

// A magic whose first token is a match from before the output: it decodes
// to nothing but the read error, after one word.
inline std::string FalseMagic() {
  testing::StreamBuilder stream(4, 4);
  stream.Match(6, 2);
  return testing::AsString(testing::Concat({testing::Header(100, 4, 4), stream.Bytes()}));
}

// 100,000 literals at widths 0/0: 112,500 stream bytes, more than a scan
// first takes for a stream.
inline constexpr uint32_t kLongLiterals = 100000;
inline std::string LongLiteralsFile() {
  return edge::WidthsZeroFile(kLongLiterals, kLongLiterals, 0);
}

// Every way of ending that a scan reports, between bytes without a magic;
// `zeros` zero bytes in the middle, for a stretch that a sparse file holds
// as a hole.
inline Container MixedContainer(size_t zeros = 0) {
  ContainerBuilder builder;
  builder.Filler(1001)
      .Stream(testing::AsString(testing::ExampleFile()), 20, "ok", 10)
      .Filler(77)
      .Stream(FalseMagic(), 20, "corrupt", 100)
      .Filler(5003)
      .Stream(LongLiteralsFile(), 16 + kLongLiterals / 32 * 9 * 4, "ok", kLongLiterals)
      .Bytes(std::string(zeros, '\0'))
      .Filler(333)
      // Reading wraps at the end of the first block and goes on at the header.
      .Stream(edge::WrapOntoHeaderFile(), 32768, "wrap", edge::kWrapSize)
      .Filler(13)
      .Stream(testing::AsString(testing::OverrunExampleFile()), 20, "overrun", 5)
      .Filler(9)
      // Too short to be a file: nothing is decoded.
      .Stream("Vortanix" + std::string(10, 'x'), 0, "not-vortanix", 0);
  return builder.Build();
}

}  // namespace vortanix::container

#endif  // VORTANIX_TESTS_SUPPORT_CONTAINER_FILES_H_
