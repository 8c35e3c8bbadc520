// find_streams CONTAINER: lists the Vortanix streams inside a bigger file (an
// archive, a disc image, an executable), one line per stream: its offset,
// decompressed size, extent (the bytes to cut out), the bytes after it and
// how it decodes; a stream that decodes is decoded where it lies, and its
// first bytes shown.
#include <vortanix/vortanix.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: find_streams CONTAINER\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "find_streams: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::vector<uint8_t> container{std::istreambuf_iterator<char>(in), {}};
  try {
    const std::vector<vortanix::FoundStream> streams = vortanix::Scan(container);
    for (const vortanix::FoundStream& stream : streams) {
      std::printf("offset %llu: %u bytes, extent %u, %llu after, %s",
                  static_cast<unsigned long long>(stream.Offset), stream.DecompressedSize,
                  stream.Extent, static_cast<unsigned long long>(stream.After),
                  stream.Outcome.c_str());
      if (!stream.Failure) {
        const vortanix::DecodedFile decoded = vortanix::DecodeAt(container, stream.Offset);
        const std::string start(decoded.Data.begin(),
                                decoded.Data.begin() + std::min<size_t>(decoded.Data.size(), 16));
        std::printf(": \"%s\"", start.c_str());
      }
      std::printf("\n");
    }
    if (streams.empty()) {
      std::cerr << "find_streams: no Vortanix stream in " << argv[1] << "\n";
      return 1;
    }
  } catch (const vortanix::Error& error) {
    std::cerr << "find_streams: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
