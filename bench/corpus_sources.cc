/*
 * Builds byte corpora of a requested size from the files of the local system and from seeded
 * generators. ListFiles yields the sorted regular files under a root, and ReadPrefix reads at most
 * a limit from one of them. Gather joins the files that pass a text or ELF test until the size is
 * reached. The public builders chain Gather calls over shares such as halves or thirds, and each
 * later call is asked only for what is still missing. The generated corpora use the local Rng with
 * fixed seeds, so their bytes depend only on the code.
 */
#include "corpus_sources.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vortanix::bench {
namespace {

namespace fs = std::filesystem;

// No single file may dominate a corpus.
constexpr size_t kMaxBytesPerFile = size_t{256} * 1024;

// These extensions are compared against the lower-cased extension of text candidates only. They
// mark compressed or binary formats, which are then not taken as text even when their first bytes
// pass LooksLikeText.
constexpr std::array<std::string_view, 22> kSkippedExtensions = {
    ".gz",  ".bz2", ".xz",  ".zst",  ".lz",   ".lz4",   ".z",   ".zip", ".png", ".jpg", ".jpeg",
    ".gif", ".ico", ".pdf", ".svgz", ".woff", ".woff2", ".ttf", ".otf", ".a",   ".o",   ".so"};

// splitmix64: tiny, fast and the same on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in [low, high].
  size_t Between(size_t low, size_t high) {
    // The modulo spans the closed range; for example, Between(16, 4096) gives 16 plus Next() %
    // 4081.
    return low + static_cast<size_t>(Next() % (high - low + 1));
  }

 private:
  uint64_t state_;
};

// Regular files below `root` (symbolic links are not followed, so nothing is
// taken twice), in sorted order; unreadable directories are skipped.
std::vector<fs::path> ListFiles(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code error;
  // Because an error_code is passed, a failed open or increment ends the loop instead of throwing;
  // skip_permission_denied steps over unreadable directories.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code status_error;
    // Both checks report false on a status error, so entries whose type cannot be read are
    // dropped.
    if (it->is_symlink(status_error) || !it->is_regular_file(status_error)) continue;
    files.push_back(it->path());
  }
  // Sorting by path makes the order independent of the order in which directories are iterated.
  std::sort(files.begin(), files.end());
  return files;
}

// At most `limit` bytes from the start of the file; nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> ReadPrefix(const fs::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The vector is sized to the limit first, and gcount then trims it to what was read. A short
  // file gives a short vector, and reaching end of file is not an error; only bad() is.
  std::vector<uint8_t> bytes(limit);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

bool HasSkippedExtension(const fs::path& path) {
  std::string extension = path.extension().string();
  // Lower-cases ASCII letters only, so '.GZ' matches '.gz'; c + 32 maps 'A' (65) to 'a' (97).
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return std::find(kSkippedExtensions.begin(), kSkippedExtensions.end(), extension) !=
         kSkippedExtensions.end();
}

// Text has no control bytes other than the usual white space.
bool LooksLikeText(const std::vector<uint8_t>& bytes) {
  // An empty file is not text. Bytes at or above 0x80 pass, so UTF-8 prose counts as text.
  return !bytes.empty() && std::none_of(bytes.begin(), bytes.end(), [](uint8_t b) {
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v';
  });
}

bool IsElf(const std::vector<uint8_t>& bytes) {
  static constexpr uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
  return bytes.size() >= 4 && std::memcmp(bytes.data(), kElfMagic, 4) == 0;
}

// The first candidate that resolves to a readable ELF file, at most `limit`
// bytes of it; empty when there is none.
std::vector<uint8_t> FirstElfFile(std::initializer_list<const char*> candidates, size_t limit) {
  for (const char* candidate : candidates) {
    std::error_code error;
    // Candidates are tried in the listed order; canonical follows symbolic links to the real file,
    // and a missing path sets error so the next candidate is tried.
    const fs::path real = fs::canonical(candidate, error);
    if (error) continue;
    auto bytes = ReadPrefix(real, limit);
    if (bytes && IsElf(*bytes)) return *bytes;
  }
  return {};
}

enum class Kind { kText, kElf };

// The files of one kind below the roots, in order, until `size` bytes are
// collected: text files up to kMaxBytesPerFile bytes of each, ELF files
// whole but for the last one, which is cut.
std::vector<uint8_t> Gather(std::initializer_list<const char*> roots, size_t size, Kind kind) {
  std::vector<uint8_t> out;
  out.reserve(size);
  for (const char* root : roots) {
    for (const fs::path& path : ListFiles(root)) {
      // The size check comes before any read, so gathering stops at the next file once enough is
      // collected, even in the middle of a root.
      if (out.size() >= size) return out;
      if (kind == Kind::kText && HasSkippedExtension(path)) continue;
      // Text reads are capped at kMaxBytesPerFile, while ELF reads take everything still missing,
      // which cuts only the last file. For example, asking for 1 MiB with 900 KiB collected limits
      // a text file to min(256 KiB, 124 KiB) = 124 KiB.
      const size_t missing = size - out.size();
      auto bytes =
          ReadPrefix(path, kind == Kind::kText ? std::min(kMaxBytesPerFile, missing) : missing);
      // A file that fails its test is dropped whole; because only a prefix was read, the text test
      // judges just that prefix.
      if (!bytes || !(kind == Kind::kText ? LooksLikeText(*bytes) : IsElf(*bytes))) continue;
      out.insert(out.end(), bytes->begin(), bytes->end());
    }
  }
  return out;
}

std::vector<uint8_t> GatherText(std::initializer_list<const char*> roots, size_t size) {
  return Gather(roots, size, Kind::kText);
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& part) {
  out.insert(out.end(), part.begin(), part.end());
}

}  // namespace

std::vector<uint8_t> BuildTextCorpus(size_t size) {
  // Prose is asked for half the size, and headers get size - out.size(), so headers make up any
  // shortfall of prose; for example, 8 MiB with 3 MiB of prose leaves 5 MiB for headers.
  std::vector<uint8_t> out = GatherText({"/usr/share/common-licenses", "/usr/share/doc"}, size / 2);
  Append(out, GatherText({"/usr/include"}, size - out.size()));
  return out;
}

std::vector<uint8_t> BuildMixedCorpus(size_t size) {
  // Each binary takes at most a quarter of the size. Whatever they leave goes to the text,
  // including the whole size when neither binary is found.
  const std::vector<uint8_t> program = FirstElfFile(
      {"/usr/bin/g++-12", "/usr/bin/gcc-12", "/usr/bin/cmake", "/usr/bin/bash", "/bin/bash"},
      size / 4);
  const std::vector<uint8_t> library = FirstElfFile(
      {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6", "/lib/x86_64-linux-gnu/libstdc++.so.6",
       "/usr/lib/aarch64-linux-gnu/libstdc++.so.6", "/usr/lib64/libstdc++.so.6",
       "/usr/lib/x86_64-linux-gnu/libc.so.6"},
      size / 4);
  std::vector<uint8_t> out = BuildTextCorpus(size - program.size() - library.size());
  Append(out, program);
  Append(out, library);
  return out;
}

std::vector<uint8_t> BuildLiteralCorpus(size_t size) {
  Rng rng(0x766F7274616E6978ull);
  std::vector<uint8_t> out(size);
  // Each Next() fills 8 bytes; the last step copies only size - i bytes, so a size that is not a
  // multiple of 8 still comes out exact.
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t word = rng.Next();
    std::memcpy(out.data() + i, &word, std::min<size_t>(8, size - i));
  }
  return out;
}

std::vector<uint8_t> BuildRunsCorpus(size_t size) {
  std::vector<uint8_t> pool = GatherText({"/usr/share/common-licenses", "/usr/share/doc"}, 1 << 20);
  // A machine with under 8192 bytes of prose gets a pool of 'x' instead. This keeps pool.size() at
  // least 4096, so pool.size() - length below never underflows.
  if (pool.size() < 8192) pool.assign(8192, 'x');
  Rng rng(0x72756E73ull);
  std::vector<uint8_t> out;
  // The extra 1 MiB of reserve covers the overshoot of the last step. A run adds at most 64 KiB,
  // but a repeated slice can add up to 4096 * 256 = 1 MiB.
  out.reserve(size + (1 << 20));
  while (out.size() < size) {
    // About one step in three appends a run of 1024 to 65536 copies of one pool byte; the other
    // steps repeat a pool slice of 16 to 4096 bytes, 16 to 256 times.
    if (rng.Next() % 3 == 0) {
      out.insert(out.end(), rng.Between(1024, 64 * 1024), pool[rng.Between(0, pool.size() - 1)]);
    } else {
      const size_t length = rng.Between(16, 4096);
      const size_t offset = rng.Between(0, pool.size() - length);
      for (size_t repeats = rng.Between(16, 256); repeats > 0; --repeats) {
        out.insert(out.end(), pool.begin() + static_cast<std::ptrdiff_t>(offset),
                   pool.begin() + static_cast<std::ptrdiff_t>(offset + length));
      }
    }
  }
  // Cuts off the overshoot of the last step, so the result is exactly size bytes.
  out.resize(size);
  return out;
}

std::vector<uint8_t> BuildSystemMix(size_t size) {
  // Documentation is asked for a third, headers fill up to two thirds, and programs take the rest,
  // so a shortfall in one part passes to the next.
  const size_t third = size / 3;
  std::vector<uint8_t> out = GatherText({"/usr/share/doc"}, third);
  Append(out, GatherText({"/usr/include"}, 2 * third - out.size()));
  Append(out, Gather({"/usr/bin"}, size - out.size(), Kind::kElf));
  return out;
}

std::vector<uint8_t> BuildDocumentationText(size_t size) {
  return GatherText({"/usr/share/doc"}, size);
}

std::vector<uint8_t> BuildHeaderText(size_t size) {
  return GatherText({"/usr/include"}, size);
}

std::vector<uint8_t> BuildProgramBinaries(size_t size) {
  return Gather({"/usr/bin"}, size, Kind::kElf);
}

std::vector<uint8_t> BuildLicenseText(size_t size) {
  // A missing or unreadable licence file gives an empty vector instead of failing.
  return ReadPrefix("/usr/share/common-licenses/GPL-3", size).value_or(std::vector<uint8_t>{});
}

}  // namespace vortanix::bench
