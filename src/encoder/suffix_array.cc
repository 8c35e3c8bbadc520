/*
 * Sorts every suffix with libdivsufsort, then finds each suffix's common prefix with its sorted
 * neighbour, either by the Phi method into a four- or three-byte table, or by capped direct
 * comparison in rank order. PhiLcp uses one table twice: a parallel pass stores each start's
 * predecessor, and a second pass overwrites it with the prefix length. Order must therefore be
 * filled before either LCP call.
 */
#include "encoder/suffix_array.h"

#include <divsufsort.h>

#include <algorithm>
#include <string>

#include "common/errors.h"
#include "encoder/common_bytes.h"
#include "encoder/parallel.h"

namespace vortanix {
namespace {

constexpr uint32_t kNoPredecessor = 0xFFFFFFu;  // above every start of a text below 2^24 - 1

// Common bytes of the suffixes at p and q from `known` on.
uint32_t CommonPrefix(const uint8_t* text, uint32_t n, uint32_t p, uint32_t q, uint32_t known) {
  return CommonBytes(text + p, text + q, known, n - std::max(p, q));
}

// Both steps of the Phi method over a table with Get and Set.
template <class Table>
void PhiLcp(std::span<const uint8_t> text, std::span<const uint32_t> order, Table& table,
            unsigned threads) {
  const uint32_t n = static_cast<uint32_t>(text.size());
  if (n == 0) return;
  // Below 64 KiB there is one piece; otherwise there are four per thread, so uneven pieces balance
  // out.
  const size_t pieces = n < (1u << 16) ? 1 : std::max(1u, threads) * size_t{4};
  RunTasks(threads, pieces, [&](size_t piece) {
    const uint32_t begin = static_cast<uint32_t>(uint64_t{n} * piece / pieces);
    const uint32_t end = static_cast<uint32_t>(uint64_t{n} * (piece + 1) / pieces);
    for (uint32_t r = begin; r < end; ++r)
      table.Set(order[r], r == 0 ? kNoPredecessor : order[r - 1]);
  });
  const uint8_t* bytes = text.data();
  // This pass starts only after every predecessor is stored, since a piece reads slots that other
  // pieces' ranks wrote.
  RunTasks(threads, pieces, [&](size_t piece) {
    const uint32_t begin = static_cast<uint32_t>(uint64_t{n} * piece / pieces);
    const uint32_t end = static_cast<uint32_t>(uint64_t{n} * (piece + 1) / pieces);
    // Each piece restarts h at 0: the results are the same, and only a few more bytes are
    // compared.
    uint32_t h = 0;
    for (uint32_t p = begin; p < end; ++p) {
      const uint32_t q = table.Get(p);
      // The first-ranked suffix: its prefix is 0, and it carries nothing to the next start.
      if (q == kNoPredecessor) {
        table.Set(p, 0);
        h = 0;
        continue;
      }
      h = CommonPrefix(bytes, n, p, q, h);
      table.Set(p, h);
      // If p and q share h bytes, p + 1 and q + 1 share h - 1, so the next start's prefix is at
      // least that.
      if (h > 0) --h;
    }
  });
}

struct PlainTable {
  uint32_t* Values;
  uint32_t Get(size_t i) const { return Values[i]; }
  void Set(size_t i, uint32_t value) { Values[i] = value; }
};

}  // namespace

void SortSuffixes(std::span<const uint8_t> text, std::span<uint32_t> order) {
  const uint32_t n = static_cast<uint32_t>(text.size());
  if (n == 0) return;
  static_assert(sizeof(saidx_t) == sizeof(uint32_t));
  const saint_t status =
      divsufsort(text.data(), reinterpret_cast<saidx_t*>(order.data()), static_cast<saidx_t>(n));
  // -2 is divsufsort's allocation failure; any other nonzero status is reported as an internal
  // error.
  if (status == -2) throw EOutOfMemory();
  if (status != 0)
    throw Exception("internal error: suffix sorting failed (" + std::to_string(status) + ")");
}

void PermutedLcp(std::span<const uint8_t> text, std::span<const uint32_t> order,
                 std::span<uint32_t> plcp, unsigned threads) {
  PlainTable table{plcp.data()};
  PhiLcp(text, order, table, threads);
}

void PermutedLcp(std::span<const uint8_t> text, std::span<const uint32_t> order, Uint24Array& plcp,
                 unsigned threads) {
  // A start equal to kNoPredecessor would be taken for the first-ranked suffix.
  if (text.size() > kNoPredecessor) throw Exception("internal error: text too long for the table");
  PhiLcp(text, order, plcp, threads);
}

void RankLcpUpTo(std::span<const uint8_t> text, std::span<const uint32_t> order,
                 std::span<uint8_t> lcp, uint8_t cap) {
  const uint32_t n = static_cast<uint32_t>(text.size());
  if (n == 0) return;
  const uint8_t* bytes = text.data();
  lcp[0] = 0;
  // Neighbours in sorted order start anywhere in the text: their bytes are
  // asked for a few ranks ahead.
  constexpr uint32_t kAhead = 16;
  for (uint32_t r = 1; r < n; ++r) {
    if (r + kAhead < n) __builtin_prefetch(bytes + order[r + kAhead]);
    const uint32_t p = order[r], q = order[r - 1];
    // Stops at the text's end for the later-starting suffix and at cap, so h always fits a byte.
    const uint32_t limit = std::min<uint32_t>(cap, n - std::max(p, q));
    const uint32_t h = CommonBytes(bytes + p, bytes + q, 0, limit);
    lcp[r] = static_cast<uint8_t>(h);
  }
}

}  // namespace vortanix
