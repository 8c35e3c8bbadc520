// ByteStream when memory runs out: an address-space limit set on this process
// makes the allocator refuse, so that growth takes its fallbacks and its
// failure for real. Nothing is touched beyond a few bytes, so the large
// reservations cost no resident memory.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/byte_stream.h"
#include "common/errors.h"

namespace vortanix {
namespace {

// Sanitizers reserve terabytes of shadow memory up front: no limit can be
// set below what they already hold.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int64_t kMiB = int64_t{1} << 20;

// The address space this process holds now, from /proc/self/statm.
int64_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0;
  statm >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}

// Allows `more` bytes of address space beyond what the process holds, for
// the scope's life.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(int64_t more) {
    ok_ = ::getrlimit(RLIMIT_AS, &saved_) == 0;
    if (!ok_) return;
    rlimit tight = saved_;
    tight.rlim_cur = static_cast<rlim_t>(AddressSpace() + more);
    if (saved_.rlim_max != RLIM_INFINITY && tight.rlim_cur > saved_.rlim_max) {
      ok_ = false;
      return;
    }
    ok_ = ::setrlimit(RLIMIT_AS, &tight) == 0;
  }
  ~AddressSpaceLimit() {
    if (ok_) (void)::setrlimit(RLIMIT_AS, &saved_);
  }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
  bool Ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

constexpr char kContent[] = "content that a failed growth must keep";

// Growth that cannot be had throws EOutOfMemory and leaves the stream as it
// was: content, size, position and capacity, small block or large.
TEST(ByteStreamMemoryTest, GrowthBeyondTheMemoryThrowsAndKeepsTheStream) {
  if (kSanitized) GTEST_SKIP() << "sanitizers hold more address space than any limit";
  for (const int64_t start_capacity : {int64_t{0}, 8 * kMiB}) {
    ByteStream stream;
    if (start_capacity > 0) stream.Reserve(start_capacity);
    stream.Write(kContent, sizeof(kContent));
    stream.SetPosition(3);
    const int64_t capacity = stream.Capacity();
    {
      const AddressSpaceLimit limit(64 * kMiB);
      if (!limit.Ok()) GTEST_SKIP() << "no address-space limit can be set here";
      EXPECT_THROW(stream.Reserve(512 * kMiB), EOutOfMemory) << start_capacity;
      EXPECT_THROW(stream.SetSize(ByteStream::kMaxSize), EOutOfMemory) << start_capacity;
      const char more[64] = {};
      stream.SetPosition(static_cast<uint32_t>(ByteStream::kMaxSize - 16));
      EXPECT_THROW(stream.Write(more, sizeof(more)), EStreamError) << start_capacity;
      stream.SetPosition(3);
    }
    if (start_capacity == 0) {
      // A block below the huge-page size, grown in place by realloc.
      const AddressSpaceLimit limit(256 * 1024);
      if (!limit.Ok()) GTEST_SKIP() << "no address-space limit can be set here";
      EXPECT_THROW(stream.Reserve(kMiB), EOutOfMemory);
    }
    EXPECT_EQ(stream.Size(), static_cast<int32_t>(sizeof(kContent)));
    EXPECT_EQ(stream.Position(), 3);
    EXPECT_EQ(stream.Capacity(), capacity);
    EXPECT_EQ(std::memcmp(stream.Data(), kContent, sizeof(kContent)), 0);
  }
}

// Where the doubled block does not fit but the exact need does, the stream
// still grows, and keeps its content on the way.
TEST(ByteStreamMemoryTest, TightMemoryStillAllowsWhatFits) {
  if (kSanitized) GTEST_SKIP() << "sanitizers hold more address space than any limit";
  ByteStream stream;
  stream.Reserve(256 * kMiB);
  stream.Write(kContent, sizeof(kContent));
  {
    // Room for the old block and a new one of the need (each with its
    // alignment slack), far from the old one and a doubled one together.
    const AddressSpaceLimit limit(300 * kMiB);
    if (!limit.Ok()) GTEST_SKIP() << "no address-space limit can be set here";
    EXPECT_NO_THROW(stream.Reserve(257 * kMiB));
  }
  EXPECT_GE(stream.Capacity(), 257 * kMiB);
  EXPECT_LT(stream.Capacity(), 512 * kMiB);
  EXPECT_EQ(stream.Size(), static_cast<int32_t>(sizeof(kContent)));
  EXPECT_EQ(std::memcmp(stream.Data(), kContent, sizeof(kContent)), 0);
}

}  // namespace
}  // namespace vortanix
