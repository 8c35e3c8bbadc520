#include "vortanix/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vortanix {
namespace {

struct WidthCase {
  std::string Text;
  unsigned Columns;
};

TEST(TerminalTextTest, ColumnsOfEachKindOfCharacter) {
  const std::vector<WidthCase> cases = {
      {"", 0},
      {"notes.txt", 9},
      {"caf\xC3\xA9", 4},                           // é: one column
      {"e\xCC\x81", 1},                             // e and a combining accent
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 6},  // 日本語: two columns each
      {"\xEF\xBC\xA1", 2},                          // fullwidth A
      {"\xF0\x9F\x98\x80", 2},                      // an emoji
      {"a\xE2\x80\x8B"
       "b",
       2},              // a zero-width space
      {"\xFF\x80", 2},  // malformed bytes: one each
      {"\xE6\x97", 2},  // a character cut short
      {"\xC3"
       "A",
       2},  // a lead byte without its follower
  };
  for (const WidthCase& c : cases) EXPECT_EQ(DisplayWidth(c.Text), c.Columns) << c.Text;
}

TEST(TerminalTextTest, MalformedBytesNeverSwallowTheNext) {
  const std::string text =
      "\xE6\x97"
      "A";
  const Utf8Character first = DecodeUtf8(text, 0);
  EXPECT_EQ(first.CodePoint, 0xFFFDu);
  EXPECT_EQ(first.Length, 1u);
  const Utf8Character last = DecodeUtf8(text, 2);
  EXPECT_EQ(last.CodePoint, uint32_t{'A'});
  const Utf8Character wide = DecodeUtf8("\xE6\x97\xA5", 0);
  EXPECT_EQ(wide.CodePoint, 0x65E5u);
  EXPECT_EQ(wide.Length, 3u);
}

// Heads and tails keep whole characters: a wide one that would straddle the
// limit is left out.
TEST(TerminalTextTest, HeadsAndTailsKeepWholeCharacters) {
  const std::string text =
      "ab\xE6\x97\xA5\xE6\x9C\xAC"
      "cd";  // ab日本cd: 8 columns
  EXPECT_EQ(HeadWithin(text, 0), "");
  EXPECT_EQ(HeadWithin(text, 3), "ab");
  EXPECT_EQ(HeadWithin(text, 4), "ab\xE6\x97\xA5");
  EXPECT_EQ(HeadWithin(text, 99), text);
  EXPECT_EQ(TailWithin(text, 0), "");
  EXPECT_EQ(TailWithin(text, 3), "cd");
  EXPECT_EQ(TailWithin(text, 4),
            "\xE6\x9C\xAC"
            "cd");
  EXPECT_EQ(TailWithin(text, 99), text);
}

}  // namespace
}  // namespace vortanix
