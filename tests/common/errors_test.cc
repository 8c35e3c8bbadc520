#include "common/errors.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace vortanix
