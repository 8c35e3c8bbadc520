#include "encoder/suffix_array.h"

#include <divsufsort.h>

#include <string>
#include <thread>

#include "common/errors.h"

namespace vortanix {
namespace {

constexpr uint32_t kNoPredecessor = 0xFFFFFFFFu;

// Runs body(begin, end) over [0, count) on two threads when the work is big
// enough to pay for the second one.
template <class Body>
void SplitInTwo(uint32_t count, Body body) {
  if (count < (1u << 16)) {
    body(0, count);
    return;
  }
  const uint32_t half = count / 2;
  std::thread other([&] { body(half, count); });
  body(0, half);
  other.join();
}

}  // namespace

void BuildSuffixTables(std::span<const uint8_t> data, std::span<uint32_t> order_table,
                       std::span<uint32_t> lcp_table) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  if (n == 0) return;
  static_assert(sizeof(saidx_t) == sizeof(uint32_t));
  const saint_t status = divsufsort(data.data(), reinterpret_cast<saidx_t*>(order_table.data()),
                                    static_cast<saidx_t>(n));
  if (status == -2) throw EOutOfMemory();
  if (status != 0)
    throw Exception("internal error: suffix sorting failed (" + std::to_string(status) + ")");

  // The Phi method: Lcp first holds, at each start, the start of the suffix
  // just before it in Order; then the common prefix with it, filled in text
  // order, where it shrinks by at most one from one start to the next.
  const uint32_t* order = order_table.data();
  uint32_t* lcp = lcp_table.data();
  SplitInTwo(n, [&](uint32_t begin, uint32_t end) {
    for (uint32_t r = begin; r < end; ++r) lcp[order[r]] = r == 0 ? kNoPredecessor : order[r - 1];
  });
  const uint8_t* text = data.data();
  SplitInTwo(n, [&](uint32_t begin, uint32_t end) {
    uint32_t h = 0;
    for (uint32_t p = begin; p < end; ++p) {
      const uint32_t q = lcp[p];
      if (q == kNoPredecessor) {
        lcp[p] = 0;
        h = 0;
        continue;
      }
      const uint32_t limit = n - (p > q ? p : q);
      while (h < limit && text[p + h] == text[q + h]) ++h;
      lcp[p] = h;
      if (h > 0) --h;
    }
  });
}

}  // namespace vortanix
