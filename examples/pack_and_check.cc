// pack_and_check INPUT OUTPUT: writes the smallest Vortanix file for INPUT to
// OUTPUT, after checking in memory that it decodes back to INPUT.
#include <vortanix/vortanix.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pack_and_check INPUT OUTPUT\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "pack_and_check: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), {}};
  try {
    const vortanix::EncodedFile packed = vortanix::Encode(data);
    const vortanix::DecodedFile back = vortanix::Decode(packed.File);
    if (back.Data != data || back.Overrun) {
      std::cerr << "pack_and_check: the file does not decode back\n";
      return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(packed.File.data()),
              static_cast<std::streamsize>(packed.File.size()));
    if (!out.flush()) {
      std::cerr << "pack_and_check: cannot write " << argv[2] << "\n";
      return 1;
    }
    // With the shared library, the one the program runs with may be a later
    // release of the same major version than the headers it was built with.
    if (vortanix::Version() != VORTANIX_VERSION_STRING) {
      std::cerr << "pack_and_check: built with Vortanix " VORTANIX_VERSION_STRING ", running with "
                << vortanix::Version() << "\n";
    }
    std::printf("%zu -> %zu bytes, widths %d/%d, Vortanix %s\n", data.size(), packed.File.size(),
                packed.DistanceBits, packed.LengthBits, std::string(vortanix::Version()).c_str());
  } catch (const vortanix::Error& error) {
    std::cerr << "pack_and_check: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
