// The raw bytes of the benchmark corpora, gathered from files that every
// machine of this kind has and from fixed-seed generators.
//
// Promises: the same machine gives the same bytes on every run (file lists are
// sorted, unreadable files skipped, generators seeded with constants). A
// builder returns at most the size asked for, less when the machine has too
// little suitable data; it never fails for a missing or unreadable file.
#ifndef VORTANIX_BENCH_CORPUS_SOURCES_H_
#define VORTANIX_BENCH_CORPUS_SOURCES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vortanix::bench {

// English prose (licences, package documentation) followed by C and C++
// headers, half of each as far as the machine has them.
std::vector<uint8_t> BuildTextCorpus(size_t size);

// Text, then an ELF executable, then a shared library.
std::vector<uint8_t> BuildMixedCorpus(size_t size);

// Pseudo-random bytes: nothing for a compressor to find.
std::vector<uint8_t> BuildLiteralCorpus(size_t size);

// Long repeats: chunks of text repeated many times and long runs of one byte.
std::vector<uint8_t> BuildRunsCorpus(size_t size);

// The inputs of tools/compression_table.

// Package documentation, a third; C and C++ headers up to two thirds; then
// the programs of /usr/bin, whole and in order, cut to `size`.
std::vector<uint8_t> BuildSystemMix(size_t size);

// Package documentation only.
std::vector<uint8_t> BuildDocumentationText(size_t size);

// C and C++ headers only.
std::vector<uint8_t> BuildHeaderText(size_t size);

// The programs of /usr/bin, whole and in order, cut to `size`.
std::vector<uint8_t> BuildProgramBinaries(size_t size);

// The GNU General Public License, version 3, as Debian ships it.
std::vector<uint8_t> BuildLicenseText(size_t size);

}  // namespace vortanix::bench

#endif  // VORTANIX_BENCH_CORPUS_SOURCES_H_
