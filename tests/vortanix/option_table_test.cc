#include "vortanix/option_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vortanix {
namespace {

// The row's spellings as written on a command line: "-o", "--output".
std::vector<std::string> SpellingsOf(const OptionRow& row) {
  std::vector<std::string> spellings;
  if (row.Short != '\0') spellings.push_back(std::string("-") + row.Short);
  for (std::string_view name : row.Long) {
    if (!name.empty()) spellings.push_back("--" + std::string(name));
  }
  return spellings;
}

// Every spelling of the table, with the name of the value it takes.
std::map<std::string, std::string> TableSpellings() {
  std::map<std::string, std::string> spellings;
  for (const OptionRow& row : OptionTable()) {
    for (const std::string& spelling : SpellingsOf(row)) spellings[spelling] = row.Value;
  }
  return spellings;
}

std::vector<std::string> SourceLines(const std::string& path) {
  std::ifstream file(std::string(VORTANIX_SOURCE_DIR) + "/" + path);
  EXPECT_TRUE(file) << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::string Join(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

// What the parser, --help and the checks take for granted of the rows.
TEST(OptionTableTest, RowsAreSound) {
  std::set<char> letters;
  for (const OptionRow& row : OptionTable()) {
    const std::string name(row.Long[0]);
    EXPECT_FALSE(row.Long[0].empty());
    EXPECT_NE(row.Apply, nullptr) << name;
    EXPECT_FALSE(row.Help.empty()) << name;
    EXPECT_TRUE(row.Short == '\0' || letters.insert(row.Short).second) << name;
    for (std::string_view alias : row.Long) {
      EXPECT_TRUE(alias.empty() || FindOption(alias) == &row) << alias;
    }
    EXPECT_EQ(row.Modes != kEveryMode, !row.OutsideModes.empty()) << name;
    const bool refusable =
        row.Modes != kEveryMode || !row.Conflicts[0].Message.empty() || !row.OneInputOnly.empty();
    EXPECT_TRUE(!refusable || row.InEffect != nullptr) << name;
    for (const OptionConflict& conflict : row.Conflicts) {
      EXPECT_EQ(conflict.With[0].empty(), conflict.Message.empty()) << name;
      for (std::string_view with : conflict.With) {
        if (with.empty()) continue;
        const OptionRow* other = FindOption(with);
        ASSERT_NE(other, nullptr) << name << " conflicts with unknown " << with;
        EXPECT_EQ(other->Long[0], with) << name << ": a conflict names an option by its first name";
        EXPECT_NE(other->InEffect, nullptr) << with;
      }
    }
  }
  EXPECT_EQ(FindOption(""), nullptr);
  EXPECT_EQ(FindOption("best"), nullptr);
}

// Each option's entry in the man page (the tag of its .TP paragraph) names
// the row's spellings and value, in the table's order.
TEST(OptionTableTest, ManPageListsTheRows) {
  const std::vector<std::string> lines = SourceLines("man/vortanix.1");
  std::vector<std::string> entries;
  bool in_options = false;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].starts_with(".SH")) in_options = lines[i] == ".SH OPTIONS";
    if (!in_options || lines[i] != ".TP") continue;
    // ".BR \-o ", " \-\-output " \fIFILE\fR"" to "-o --output FILE".
    std::string tag = std::regex_replace(lines[i + 1], std::regex(R"(^\.\w+ |\\f[BIR]|")"), "");
    tag = std::regex_replace(tag, std::regex(R"(\\-)"), "-");
    std::istringstream words(std::regex_replace(tag, std::regex(","), " "));
    std::vector<std::string> entry;
    for (std::string word; words >> word;) entry.push_back(word);
    entries.push_back(Join(entry));
  }
  std::vector<std::string> rows;
  for (const OptionRow& row : OptionTable()) {
    std::vector<std::string> entry = SpellingsOf(row);
    if (row.TakesValue()) entry.emplace_back(row.Value);
    rows.push_back(Join(entry));
  }
  EXPECT_EQ(entries, rows);
}

// The README's table of options names every spelling with its value, and
// no other.
TEST(OptionTableTest, ReadmeListsEverySpelling) {
  std::map<std::string, std::string> listed;
  bool in_options = false;
  for (const std::string& line : SourceLines("README.md")) {
    if (line.starts_with("#")) in_options = line == "### Options" && listed.empty();
    if (!in_options || !line.starts_with("| `")) continue;
    // The first cell: "`-o FILE`, `--output=FILE`".
    const std::string cell = line.substr(2, line.find(" | ") - 2);
    static const std::regex kItem("`(-[^ =`]+)[ =]?([^`]*)`");
    for (std::sregex_iterator item(cell.begin(), cell.end(), kItem), end; item != end; ++item) {
      listed[(*item)[1]] = (*item)[2];
    }
  }
  EXPECT_EQ(listed, TableSpellings());
}

// fuzz_cli's dictionary holds each spelling, a value option with its "=".
TEST(OptionTableTest, FuzzDictionaryHoldsEverySpelling) {
  std::set<std::string> words;
  for (const std::string& line : SourceLines("fuzz/cli.dict")) {
    static const std::regex kOption(R"re(^"(--?[A-Za-z][-a-z]*=?)"$)re");
    std::smatch match;
    if (std::regex_match(line, match, kOption)) words.insert(match[1]);
  }
  std::set<std::string> expected;
  for (const auto& [spelling, value] : TableSpellings()) {
    expected.insert(spelling.starts_with("--") && !value.empty() ? spelling + "=" : spelling);
  }
  EXPECT_EQ(words, expected);
}

}  // namespace
}  // namespace vortanix
