/*
 * Tests RunBatch, which calls a work function for every index below a count on several threads and
 * calls an emit function for each index in input order. A parameterized table checks three things:
 * that order, that each item's work is done before the item is emitted, and that items started but
 * not yet emitted never exceed threads plus lookahead. Two further tests check that an exception
 * from work or from emit comes out of RunBatch and stops further emitting.
 */
#include "vortanix/batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vortanix {
namespace {

// One table row. A Threads value of 0 is checked against the bound for one thread.
struct BatchCase {
  size_t Count;
  unsigned Threads;
  size_t Lookahead;
};

void PrintTo(const BatchCase& row, std::ostream* os) {
  *os << row.Count << " items, " << row.Threads << " threads, lookahead " << row.Lookahead;
}

class RunBatchTest : public ::testing::TestWithParam<BatchCase> {};

// Early items take longest, so later ones finish first whenever several run
// at once; the emitter must still see every item in order, after its work.
TEST_P(RunBatchTest, EmitsInInputOrderWithinTheWindow) {
  const BatchCase& row = GetParam();
  std::vector<std::atomic<bool>> worked(row.Count);
  std::vector<size_t> emitted;
  std::atomic<size_t> started{0};
  size_t widest = 0;
  std::mutex mutex;
  RunBatch(
      row.Count, row.Threads, row.Lookahead,
      [&](size_t i) {
        {
          std::lock_guard lock(mutex);
          // Started minus emitted, read under the same mutex that guards emitted. For example, 6
          // started with 2 emitted counts as 4 in flight.
          const size_t in_flight = ++started - emitted.size();
          if (in_flight > widest) widest = in_flight;
        }
        // Items 0 to 3 sleep 20, 15, 10 and 5 ms and the rest not at all, so later items overtake
        // earlier ones.
        std::this_thread::sleep_for(std::chrono::milliseconds(i < 4 ? 20 - 5 * i : 0));
        worked[i] = true;
      },
      [&](size_t i) {
        EXPECT_TRUE(worked[i]) << i;
        std::lock_guard lock(mutex);
        emitted.push_back(i);
      });
  std::vector<size_t> order(row.Count);
  for (size_t i = 0; i < row.Count; ++i) order[i] = i;
  EXPECT_EQ(emitted, order);
  // Zero threads is bounded as one thread, as in the {7, 0, 0} row.
  const size_t threads = row.Threads == 0 ? 1 : row.Threads;
  EXPECT_LE(widest, threads + row.Lookahead);
}

// The rows cover no items, one item, one thread without lookahead, zero threads, and more threads
// than items.
INSTANTIATE_TEST_SUITE_P(Table, RunBatchTest,
                         ::testing::Values(BatchCase{0, 4, 4}, BatchCase{1, 4, 4},
                                           BatchCase{7, 1, 0}, BatchCase{7, 0, 0},
                                           BatchCase{9, 3, 0}, BatchCase{40, 4, 2},
                                           BatchCase{5, 16, 16}));

TEST(RunBatchTest, AFailedItemStopsTheBatchAfterTheOnesBeforeIt) {
  for (const unsigned threads : {1u, 4u}) {
    std::vector<size_t> emitted;
    EXPECT_THROW(RunBatch(
                     20, threads, 2,
                     [](size_t i) {
                       if (i == 5) throw std::runtime_error("item 5");
                     },
                     [&](size_t i) { emitted.push_back(i); }),
                 std::runtime_error);
    // Items after 5 may have run, but only 0 to 4 come before the failure, so emitting stops right
    // before it.
    EXPECT_EQ(emitted, (std::vector<size_t>{0, 1, 2, 3, 4})) << threads << " threads";
  }
}

TEST(RunBatchTest, AFailedEmitStopsTheBatch) {
  std::atomic<size_t> worked{0};
  EXPECT_THROW(RunBatch(
                   100, 2, 1, [&](size_t) { ++worked; },
                   [](size_t i) {
                     if (i == 2) throw std::runtime_error("emit 2");
                   }),
               std::runtime_error);
  // Items 0 and 1 were emitted; two threads and one item of lookahead allow
  // at most three more to start.
  EXPECT_LE(worked.load(), 2u + 2u + 1u);
}

}  // namespace
}  // namespace vortanix
