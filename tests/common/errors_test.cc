// The texts that failures carry to the user: the I/O codes' words, numbers
// where a code has none, and the amount an out-of-memory failure names.
#include "common/errors.h"

#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace vortanix {
namespace {

TEST(ErrorsTest, InOutCodesHaveTheirWordsAndOthersTheirNumber) {
  const struct {
    int Code;
    const char* Text;
  } cases[] = {
      {2, "ファイルが見つかりません"},
      {3, "ファイル名の指定が間違っています"},
      {4, "開かれたファイルが多すぎます。"},
      {5, "ファイルへのアクセスが拒否されました"},
      {100, "ファイルの末尾以降を読み取りました"},
      {101, "ディスクがいっぱいです"},
      {106, "入力値が数値ではありません"},
      {1, "I/O エラー 1"},
      {102, "I/O エラー 102"},
  };
  for (const auto& row : cases) EXPECT_EQ(EInOutError(row.Code).Message(), row.Text) << row.Code;
  // A system error number is never read as the code it happens to equal.
  EXPECT_EQ(EInOutError::Unlisted(5).Message(), "I/O エラー 5");
}

TEST(ErrorsTest, OutOfMemoryNamesWholeMebibytesRoundedUp) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  const std::string base = EOutOfMemory().Message();
  EXPECT_EQ(base, "メモリが足りません");
  for (const auto& [needed, shown] : {std::pair<uint64_t, int>{1, 1},
                                      {190 * kMiB, 190},
                                      {190 * kMiB + 1, 191},
                                      {uint64_t{5} << 40, 5 << 20}}) {
    EXPECT_EQ(EOutOfMemory(needed).Message(),
              base + " (needed about " + std::to_string(shown) + " MiB)")
        << needed;
  }
}

}  // namespace
}  // namespace vortanix
