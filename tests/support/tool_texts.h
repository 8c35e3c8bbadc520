// The console texts of vortanix-dec, word for word, and the screens they make.
#ifndef VORTANIX_TESTS_SUPPORT_TOOL_TEXTS_H_
#define VORTANIX_TESTS_SUPPORT_TOOL_TEXTS_H_

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vortanix::cli {

inline constexpr std::string_view kBanner = "Vortanix Decompressor v1.0 by Olvetin";
inline constexpr std::string_view kRule = "-------------------------------------";
inline constexpr std::string_view kUsage = "Usage: vortanix-dec <input file> [output file]";
inline constexpr std::string_view kRejection = "Input file is not a valid Vortanix file!";
inline constexpr std::string_view kDiagnostic = "r0=0; r3=1";
inline constexpr std::string_view kReadError = "ストリームからの読み取りエラー";
inline constexpr std::string_view kWriteError = "ストリームへの書き込みエラー";
inline constexpr std::string_view kOutOfMemory = "メモリが足りません";
inline constexpr std::string_view kStreamError =
    "メモリーストリームを拡張しているときにメモリーが不足しました";
inline constexpr std::string_view kDiskFull = "ディスクがいっぱいです";  // ENOSPC

inline std::string UsageFor(std::string_view own_name) {
  return "Usage: " + std::string(own_name) + " <input file> [output file]";
}

inline std::string Success(std::string_view file_name) {
  return "File '" + std::string(file_name) + "' decompressed successfully!";
}

// A console error without a message of its own: "I/O エラー" and the errno.
inline std::string InOutError(int error_number) {
  return "I/O エラー " + std::to_string(error_number);
}

// The system's words for an errno, without trailing blanks, line breaks and
// dots, as the file messages carry them.
inline std::string SystemText(int error_number) {
  std::string text = std::strerror(error_number);
  while (!text.empty() && std::string_view(" \t\r\n.").find(text.back()) != std::string::npos) {
    text.pop_back();
  }
  return text;
}

// The blanks after "。" and at the very end belong to the open message.
inline std::string OpenMessage(std::string_view absolute_path, int error_number) {
  return "ファイル " + std::string(absolute_path) + " は開けません。 " + SystemText(error_number) +
         " ";
}

inline std::string CreateMessage(std::string_view absolute_path, int error_number) {
  return "ファイル \"" + std::string(absolute_path) + "\" を作成できません。" +
         SystemText(error_number);
}

// What standard output holds: the banner, the rule, then `lines`, each line
// ended by CR LF.
inline std::string Screen(const std::vector<std::string>& lines) {
  std::string screen = std::string(kBanner) + "\r\n" + std::string(kRule) + "\r\n";
  for (const std::string& line : lines) screen += line + "\r\n";
  return screen;
}

}  // namespace vortanix::cli

#endif  // VORTANIX_TESTS_SUPPORT_TOOL_TEXTS_H_
