/*
 * Checks NameText, which turns a raw file name into text for messages. Printable characters of
 * valid UTF-8 stay as they are. Control characters, DEL, invalid UTF-8 bytes and C1 controls
 * become backslash escapes. A backslash is doubled, so the name's own backslashes can be told
 * apart from escapes.
 */
#include "vortanix/name_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vortanix {
namespace {

TEST(NameTextTest, EscapesWhatCouldForgeALineOrDriveATerminal) {
  struct Case {
    const char* Name;
    std::string Raw;
    std::string Shown;
  };
  const std::vector<Case> cases = {
      {"Plain", "dir/file.bin", "dir/file.bin"},
      {"Japanese", "データ/一覧.bin", "データ/一覧.bin"},
      {"EmojiAndAccents", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"LineFeed", "a\nvortanix: b", R"(a\nvortanix: b)"},
      {"TabAndCarriageReturn", "a\tb\rc", R"(a\tb\rc)"},
      {"Escape", "\x1b[2Jx", R"(\x1b[2Jx)"},
      {"OtherControls", std::string("\x01\x7f", 2) + std::string(1, '\0'), R"(\x01\x7f\x00)"},
      {"Backslash", R"(a\nb)", R"(a\\nb)"},
      {"InvalidByte",
       "a\xFF"
       "b",
       R"(a\xffb)"},
      {"LoneContinuation", "\x80", R"(\x80)"},
      {"CutCharacter", "\xE3\x83", R"(\xe3\x83)"},
      {"Overlong", "\xC0\xAF", R"(\xc0\xaf)"},
      {"Surrogate", "\xED\xA0\x80", R"(\xed\xa0\x80)"},
      {"BeyondUnicode", "\xF4\x90\x80\x80", R"(\xf4\x90\x80\x80)"},
      {"C1Control",
       "\xC2\x9B"
       "31m",
       R"(\xc2\x9b31m)"},
      {"NoBreakSpaceStays", "\xC2\xA0", "\xC2\xA0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string shown = NameText(c.Raw);
    EXPECT_EQ(shown, c.Shown);
    // Whatever the input, no raw line feed, carriage return, tab, ESC, DEL or NUL may remain in
    // the output.
    EXPECT_EQ(shown.find_first_of(std::string("\n\r\t\x1b\x7f", 5) + std::string(1, '\0')),
              std::string::npos);
  }
}

// Two names never show alike: the backslash of a name is doubled, so "\n"
// in a name and a line feed in one stay apart.
TEST(NameTextTest, DistinctNamesStayDistinct) {
  // Each pair sets a name that spells out an escape against the raw byte it spells, and doubling
  // the backslash keeps their outputs apart.
  EXPECT_NE(NameText("a\\x1b"), NameText("a\x1b"));
  EXPECT_NE(NameText("a\\n"), NameText("a\n"));
  EXPECT_NE(NameText("\\xff"), NameText("\xFF"));
}

}  // namespace
}  // namespace vortanix
