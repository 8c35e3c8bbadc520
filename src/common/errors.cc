/*
 * Builds the fixed texts of the Exception family and maps each ErrorKind to its listing word. Each
 * constructor formats its whole message here and passes it with its kind to Exception. InOutText
 * turns an I/O code into a text, and FailureWord indexes a table that must stay in ErrorKind's
 * order.
 */
#include "common/errors.h"

#include <cstddef>
#include <iterator>

namespace vortanix {
namespace {

// Only codes 2, 3, 4, 5, 100, 101 and 106 have a text of their own. Any other code, negative ones
// included, falls to the default and shows as the generic prefix followed by its number, so 7 ends
// in " 7".
std::string InOutText(int code) {
  switch (code) {
    case 2:
      return "ファイルが見つかりません";
    case 3:
      return "ファイル名の指定が間違っています";
    case 4:
      return "開かれたファイルが多すぎます。";
    case 5:
      return "ファイルへのアクセスが拒否されました";
    case 100:
      return "ファイルの末尾以降を読み取りました";
    case 101:
      return "ディスクがいっぱいです";
    case 106:
      return "入力値が数値ではありません";
    default:
      return "I/O エラー " + std::to_string(code);
  }
}

// The last of ErrorKind, which only grows at its end: a new kind moves this
// and adds its word below.
constexpr size_t kLastKind = static_cast<size_t>(ErrorKind::kUsage);

// Shared by EReadError and ECorruptStream, so their texts are the same and only their kinds
// differ.
constexpr std::string_view kReadErrorText = "ストリームからの読み取りエラー";

}  // namespace

std::string_view FailureWord(ErrorKind kind) {
  // In the enumeration's order.
  static constexpr std::string_view kWords[] = {
      "not-vortanix",  "corrupt",        "too-large",     "refused",     "out-of-memory",
      "internal",      "open-failed",    "create-failed", "read-failed", "write-failed",
      "remove-failed", "console-failed", "usage",
  };
  // A kind added without a word here stops the build.
  static_assert(std::size(kWords) == kLastKind + 1, "one word for every kind");
  const auto index = static_cast<size_t>(kind);
  // A value cast from outside the enumeration gets "internal" instead of reading past the table.
  return index < std::size(kWords) ? kWords[index] : "internal";
}

EReadError::EReadError() : Exception(ErrorKind::kRead, std::string(kReadErrorText)) {}

ECorruptStream::ECorruptStream() : Exception(ErrorKind::kCorrupt, std::string(kReadErrorText)) {}

EWriteError::EWriteError() : Exception(ErrorKind::kWrite, "ストリームへの書き込みエラー") {}

// The blanks after "。" and at the very end belong to the message.
EFOpenError::EFOpenError(std::string_view absolute_path, std::string_view system_text)
    : Exception(ErrorKind::kOpen, "ファイル " + std::string(absolute_path) + " は開けません。 " +
                                      std::string(system_text) + " ") {}

EFCreateError::EFCreateError(std::string_view absolute_path, std::string_view system_text)
    : Exception(ErrorKind::kCreate, "ファイル \"" + std::string(absolute_path) +
                                        "\" を作成できません。" + std::string(system_text)) {}

EOutOfMemory::EOutOfMemory() : Exception(ErrorKind::kOutOfMemory, "メモリが足りません") {}

// Rounds up to whole MiB: adding 2^20 - 1 before shifting right by 20 turns 1 byte into 1 MiB and
// 201,326,592 bytes into 192. The prefix is taken from a plain EOutOfMemory, so both texts begin
// alike.
EOutOfMemory::EOutOfMemory(uint64_t needed_bytes)
    : Exception(ErrorKind::kOutOfMemory,
                EOutOfMemory().Message() + " (needed about " +
                    std::to_string((needed_bytes + (uint64_t{1} << 20) - 1) >> 20) + " MiB)") {}

// Carries kTooLarge, not kOutOfMemory, so FailureWord gives "too-large" for it.
EStreamError::EStreamError()
    : Exception(ErrorKind::kTooLarge,
                "メモリーストリームを拡張しているときにメモリーが不足しました") {}

EInOutError::EInOutError(int code) : Exception(ErrorKind::kConsole, InOutText(code)) {}

// Uses the private string constructor and skips InOutText, so an error number of 2 still shows as
// a number.
EInOutError EInOutError::Unlisted(int error_number) {
  return EInOutError("I/O エラー " + std::to_string(error_number));
}

}  // namespace vortanix
