#include "common/errors.h"

namespace vortanix {
namespace {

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

}  // namespace

EReadError::EReadError() : Exception("ストリームからの読み取りエラー") {}

EWriteError::EWriteError() : Exception("ストリームへの書き込みエラー") {}

// The blanks after "。" and at the very end belong to the message.
EFOpenError::EFOpenError(std::string_view absolute_path, std::string_view system_text)
    : Exception("ファイル " + std::string(absolute_path) + " は開けません。 " +
                std::string(system_text) + " ") {}

EFCreateError::EFCreateError(std::string_view absolute_path, std::string_view system_text)
    : Exception("ファイル \"" + std::string(absolute_path) + "\" を作成できません。" +
                std::string(system_text)) {}

EOutOfMemory::EOutOfMemory() : Exception("メモリが足りません") {}

EOutOfMemory::EOutOfMemory(uint64_t needed_bytes)
    : Exception(EOutOfMemory().Message() + " (needed about " +
                std::to_string((needed_bytes + (uint64_t{1} << 20) - 1) >> 20) + " MiB)") {}

EStreamError::EStreamError()
    : Exception("メモリーストリームを拡張しているときにメモリーが不足しました") {}

EInOutError::EInOutError(int code) : Exception(InOutText(code)) {}

EInOutError EInOutError::Unlisted(int error_number) {
  return EInOutError("I/O エラー " + std::to_string(error_number));
}

}  // namespace vortanix
