// The texts that failures carry to the user: the I/O codes' words, numbers
// where a code has none, and the amount an out-of-memory failure names.
#include "common/errors.h"

#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace vortanix {
namespace {

// Every error object carries the kind that callers tell failures apart by,
// beside the text that the tools print; a damaged stream has a kind of its
// own but keeps the text vortanix-dec has always shown for it.
TEST(ErrorsTest, EachErrorCarriesItsKindBesideItsText) {
  const struct {
    Exception error;
    ErrorKind kind;
    std::string text;
  } cases[] = {
      {ENotVortanix(), ErrorKind::kNotVortanix, "Input file is not a valid Vortanix file!"},
      {ECorruptStream(), ErrorKind::kCorrupt, "ストリームからの読み取りエラー"},
      {EReadError(), ErrorKind::kRead, "ストリームからの読み取りエラー"},
      {EStreamError(), ErrorKind::kTooLarge,
       "メモリーストリームを拡張しているときにメモリーが不足しました"},
      {EOutOfMemory(), ErrorKind::kOutOfMemory, "メモリが足りません"},
      {EOutOfMemory(3u << 20), ErrorKind::kOutOfMemory, "メモリが足りません (needed about 3 MiB)"},
      {EWriteError(), ErrorKind::kWrite, "ストリームへの書き込みエラー"},
      {EFOpenError("/a/b", "No such file"), ErrorKind::kOpen,
       "ファイル /a/b は開けません。 No such file "},
      {EFCreateError("/a/b", "Permission denied"), ErrorKind::kCreate,
       "ファイル \"/a/b\" を作成できません。Permission denied"},
      {EInOutError(5), ErrorKind::kConsole, "ファイルへのアクセスが拒否されました"},
      {EInOutError::Unlisted(5), ErrorKind::kConsole, "I/O エラー 5"},
      {Exception("internal error: x"), ErrorKind::kInternal, "internal error: x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.Kind(), c.kind) << c.text;
    EXPECT_EQ(c.error.Message(), c.text);
    EXPECT_STREQ(c.error.what(), c.text.c_str());
  }
}

// The -l table's words for the ways a stream fails to decode.
TEST(ErrorsTest, DecodeFailuresHaveTheirListingWords) {
  EXPECT_EQ(FailureWord(ErrorKind::kCorrupt), "corrupt");
  EXPECT_EQ(FailureWord(ErrorKind::kTooLarge), "too-large");
  EXPECT_EQ(FailureWord(ErrorKind::kOutOfMemory), "out-of-memory");
  EXPECT_EQ(FailureWord(ErrorKind::kNotVortanix), "not-vortanix");
}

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
