// `vortanix` as the people who repack an application's data files use it:
// a new file like the original (--like, --max-size), streams found and cut
// out of containers (--offset, --scan and the -l columns), and whole trees
// (-r, --output-dir). Each case runs the built tool as a black box.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/container_files.h"
#include "support/crafted_files.h"
#include "support/tool_texts.h"
#include "support/vortanix_runs.h"
#include "support/work_dir.h"

namespace vortanix::cli {
namespace {

using container::Container;
using container::ExpectedStream;

// Text that grows with the line count and repeats every 13 lines, so 200 and 210 lines give
// different but similar files.
std::string Text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "entry " + std::to_string(i) + ": the text the application shows, line " +
            std::to_string(i % 13) + "\n";
  }
  return text;
}

// The -l table, a map per row from heading to cell.
std::vector<std::map<std::string, std::string>> TableOf(const std::string& text) {
  // The first line gives the headings. Every later line is split on runs of spaces, and a line
  // whose cell count differs from the heading's is skipped, so a cell cannot hold a space.
  const std::vector<std::string> lines = LinesOf(text);
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  const auto words = [](const std::string& line) {
    std::vector<std::string> found;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == ' ') {
        ++i;
        continue;
      }
      // find returns npos on the last word, and the min turns that into the line's end.
      const size_t end = std::min(line.find(' ', i), line.size());
      found.push_back(line.substr(i, end - i));
      i = end;
    }
    return found;
  };
  const std::vector<std::string> heading = words(lines[0]);
  for (size_t r = 1; r < lines.size(); ++r) {
    const std::vector<std::string> cells = words(lines[r]);
    if (cells.size() != heading.size()) continue;  // the totals row
    std::map<std::string, std::string> row;
    for (size_t c = 0; c < cells.size(); ++c) row[heading[c]] = cells[c];
    rows.push_back(row);
  }
  return rows;
}

// ---------------------------------------------------------------------------
// --like: bytes 0 to 47 as in the original, but for the size.

struct LikeCase {
  std::string Name;
  // Whether the original is packed behind the 32-byte file "prefix", which moves its header from
  // byte 0 to byte 32.
  bool Prefixed;
  std::vector<std::string> Extra;  // options beside --like
  // A value like "9/" is matched against the start of the -l cell. Any other value is matched
  // against its end.
  std::string Widths;              // what -l shows of the new file's widths, or a part of it
};

void PrintTo(const LikeCase& row, std::ostream* os) {
  *os << row.Name;
}

class LikeTest : public ::testing::TestWithParam<LikeCase> {};

// Packs an original with widths 11/3, writes marker values into header bytes 8, 14 and 15, then
// packs new.txt with --like. The new file must copy the prefix and header except the size and any
// width that was given, report its header at the prefix's end, and decode back to new.txt.
TEST_P(LikeTest, CopiesTheOriginalsHeaderPrefixAndWidths) {
  const LikeCase& row = GetParam();
  WorkDir dir;
  dir.Put("orig.txt", Text(200));
  dir.Put("prefix", std::string(32, '\x7f'));
  std::vector<std::string> pack = {"--distance-bits=11", "--length-bits=3", "orig.txt"};
  if (row.Prefixed) pack.insert(pack.begin(), "--prefix=prefix");
  ASSERT_TRUE(Ended(Vortanix(dir, pack), 0));
  // What another tool wrote into the bytes that the decoder ignores.
  std::string original = dir.Read("orig.txt.vtx");
  // With a prefix the loop covers bytes 0 to 47: the 32 prefix bytes and 16 header bytes. Without
  // one it stops at byte 16.
  const size_t base = row.Prefixed ? 32 : 0;
  original[base + 8] = '\x5a';
  original[base + 14] = '\x01';
  original[base + 15] = '\xfe';
  dir.Put("orig.vtx", original);

  const std::string edited = Text(210);
  dir.Put("new.txt", edited);
  std::vector<std::string> args = {"--like", "orig.vtx"};
  args.insert(args.end(), row.Extra.begin(), row.Extra.end());
  args.push_back("new.txt");
  ASSERT_TRUE(Ended(Vortanix(dir, args), 0));
  const std::string repacked = dir.Read("new.txt.vtx");
  // At least 48 bytes, so every index the loop can reach exists.
  ASSERT_GE(repacked.size(), 48u);
  for (size_t i = 0; i < 48; ++i) {
    // The size, and the widths where one was given.
    if (i >= base + 9 && i <= base + 11) continue;
    // Bytes 12 and 13 after the header start hold the widths, which differ whenever Extra sets
    // one.
    if (!row.Extra.empty() && (i == base + 12 || i == base + 13)) continue;
    // Behind a header at 0, bytes 16 on are the new stream.
    if (i >= base + 16) break;
    EXPECT_EQ(repacked[i], original[i]) << "byte " << i;
  }
  const auto byte = [&](size_t at) { return uint32_t{static_cast<uint8_t>(repacked[at])}; };
  // The size is three bytes, most significant first; bytes 00 1a 2b read as 0x1a2b, 6699.
  const uint32_t size = byte(base + 9) << 16 | byte(base + 10) << 8 | byte(base + 11);
  EXPECT_EQ(size, edited.size());

  const RunResult listed = Vortanix(dir, {"-l", "new.txt.vtx"});
  ASSERT_TRUE(Ended(listed, 0));
  const auto table = TableOf(listed.Stdout);
  ASSERT_EQ(table.size(), 1u) << listed.Stdout;
  // The header's offset is 32 behind a prefix and 0 without one.
  EXPECT_EQ(table[0].at("offset"), std::to_string(base));
  // "9/": the distance was given and the length chosen; "/5" the other way.
  const std::string& widths = table[0].at("widths");
  EXPECT_TRUE(row.Widths.ends_with('/') ? widths.starts_with(row.Widths)
                                        : widths.ends_with(row.Widths))
      << widths;
  const RunResult back = Vortanix(dir, {"-dc", "new.txt.vtx"});
  ASSERT_TRUE(Ended(back, 0));
  EXPECT_TRUE(back.Stdout == edited);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LikeTest,
    ::testing::Values(LikeCase{"BehindAPrefix", true, {}, "11/3"},
                      LikeCase{"HeaderAtZero", false, {}, "11/3"},
                      LikeCase{"DistanceGiven", true, {"--distance-bits=9"}, "9/"},
                      LikeCase{"LengthGiven", false, {"--length-bits", "5"}, "/5"}),
    [](const auto& row) { return row.param.Name; });

// A --like original that is not a Vortanix file fails with status 1, a message naming it, the
// --help hint, and no file written.
TEST(LikeTest, AnOriginalThatIsNoVortanixFileIsAUsageError) {
  WorkDir dir;
  dir.Put("orig.txt", Text(3));
  dir.Put("new.txt", Text(4));
  const Tree before = dir.Snapshot();
  const RunResult result = Vortanix(dir, {"--like", "orig.txt", "new.txt"});
  ASSERT_TRUE(Ended(result, 1));
  const std::vector<std::string> lines = LinesOf(result.Stderr);
  ASSERT_EQ(lines.size(), 2u) << result.Stderr;
  EXPECT_TRUE(Contains(lines[0], "orig.txt")) << lines[0];
  EXPECT_EQ(lines[1], "Try 'vortanix --help' for more information.");
  EXPECT_TRUE(SameTree(before, dir.Snapshot()));
}

// ---------------------------------------------------------------------------
// --max-size: the new file fits the slot of the original, or is not written.

TEST(MaxSizeTest, RefusesAFileLargerThanTheLimitAndGoesOn) {
  WorkDir dir;
  dir.Put("a.txt", Text(100));
  dir.Put("b.txt", "short\n");
  ASSERT_TRUE(Ended(Vortanix(dir, {"-c", "a.txt"}), 0));
  // The size of a.txt compressed to standard output, the same bytes a file output would hold.
  const size_t size = Vortanix(dir, {"-c", "a.txt"}).Stdout.size();

  // One byte under that size refuses a.txt with status 1 and a message giving both numbers, while
  // b.txt is still packed.
  const RunResult below = Vortanix(dir, {"--max-size", std::to_string(size - 1), "a.txt", "b.txt"});
  ASSERT_TRUE(Ended(below, 1));
  const std::vector<std::string> lines = LinesOf(below.Stderr);
  ASSERT_EQ(lines.size(), 1u) << below.Stderr;
  EXPECT_TRUE(lines[0].starts_with("vortanix: a.txt: ")) << lines[0];
  EXPECT_TRUE(Contains(lines[0], " " + std::to_string(size) + " ")) << lines[0];
  EXPECT_TRUE(Contains(lines[0], " " + std::to_string(size - 1) + " ")) << lines[0];
  Tree after = dir.Snapshot();
  EXPECT_EQ(after.count("a.txt.vtx"), 0u) << "not written";
  EXPECT_EQ(after.count("b.txt.vtx"), 1u) << "the others go on";

  // The limit is inclusive: exactly the compressed size is accepted.
  ASSERT_TRUE(Ended(Vortanix(dir, {"--max-size=" + std::to_string(size), "a.txt"}), 0));
  EXPECT_EQ(dir.Read("a.txt.vtx").size(), size) << "a file of exactly the limit fits";
}

// ---------------------------------------------------------------------------
// Containers: streams at odd offsets between bytes without a magic, a magic
// that is only data, and a magic with too few bytes behind it.

void ExpectListed(const std::map<std::string, std::string>& row, const ExpectedStream& expected) {
  // Rows are compared as text. The decompressed and compressed columns are checked only for
  // streams that are Vortanix streams, and compressed is extent plus after.
  EXPECT_EQ(row.at("offset"), std::to_string(expected.Offset));
  EXPECT_EQ(row.at("extent"), std::to_string(expected.Extent));
  EXPECT_EQ(row.at("after"), std::to_string(expected.After));
  EXPECT_EQ(row.at("outcome"), expected.Outcome);
  if (expected.Outcome != "not-vortanix") {
    EXPECT_EQ(row.at("decompressed"), std::to_string(expected.DecompressedSize));
    EXPECT_EQ(row.at("compressed"), std::to_string(expected.Extent + expected.After));
  }
}

// Lists every stream found by --scan, then asks for each stream by its --offset alone.
TEST(ContainerTest, ScanListsEveryStreamWithWhereItEnds) {
  WorkDir dir;
  const Container container = container::MixedContainer();
  dir.Put("c.bin", container.Bytes);
  const RunResult listed = Vortanix(dir, {"-l", "--scan", "c.bin"});
  ASSERT_TRUE(Ended(listed, 0)) << "a listing reports each outcome in its table";
  const auto table = TableOf(listed.Stdout);
  ASSERT_EQ(table.size(), container.Streams.size()) << listed.Stdout;
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(container.Streams[i].Offset);
    ExpectListed(table[i], container.Streams[i]);
    EXPECT_EQ(table[i].at("name"), "c.bin");
  }
  EXPECT_EQ(listed.Stderr, "");

  // The same stream named by its offset: behind it lies the rest of the file.
  for (const ExpectedStream& expected : container.Streams) {
    const RunResult one =
        Vortanix(dir, {"-l", "--offset", std::to_string(expected.Offset), "c.bin"});
    if (expected.Outcome == "not-vortanix") {
      ASSERT_TRUE(Ended(one, 1));
      EXPECT_EQ(one.Stderr, "vortanix: c.bin: " + std::string(kRejection) + "\n");
      continue;
    }
    ASSERT_TRUE(Ended(one, 0));
    const auto rows = TableOf(one.Stdout);
    ASSERT_EQ(rows.size(), 1u) << one.Stdout;
    ExpectedStream alone = expected;
    // Named by offset, everything behind the stream counts as after it: a 20-byte stream at 100 in
    // a 1000-byte file has 880 after it.
    alone.After = container.Bytes.size() - expected.Offset - expected.Extent;
    ExpectListed(rows[0], alone);
  }
  // No prefix test at the offset: 32 bytes before a header are not a prefix.
  const RunResult before = Vortanix(dir, {"-l", "--offset=969", "c.bin"});
  EXPECT_TRUE(Ended(before, 1));
}

// Decoding with --scan writes each stream that decodes as c.bin.<offset> and ends with status 2
// because of the warnings. Corrupt and non-Vortanix streams get only a message naming their
// offset.
TEST(ContainerTest, ScanWritesEachStreamThatDecodes) {
  WorkDir dir;
  const Container container = container::MixedContainer();
  dir.Put("c.bin", container.Bytes);
  const RunResult decoded = Vortanix(dir, {"-d", "--scan", "c.bin"});
  // The magic that is only data, the overrun and the wrap are warnings.
  ASSERT_TRUE(Ended(decoded, 2));
  Tree expected = {{"c.bin", container.Bytes}};
  for (const ExpectedStream& stream : container.Streams) {
    if (stream.Outcome == "corrupt" || stream.Outcome == "not-vortanix") {
      EXPECT_TRUE(Contains(decoded.Stderr,
                           "vortanix: c.bin: offset " + std::to_string(stream.Offset) + ": "))
          << decoded.Stderr;
      continue;
    }
    const std::string name = "c.bin." + std::to_string(stream.Offset);
    // Reading each written file into the expected tree means SameTree checks that the right files
    // exist and that no others were made. Contents are checked separately.
    expected[name] = dir.Read(name);
  }
  EXPECT_TRUE(SameTree(expected, dir.Snapshot()));
  EXPECT_EQ(dir.Read("c.bin." + std::to_string(container.Streams[0].Offset)), "ababababab");
  EXPECT_EQ(dir.Read("c.bin." + std::to_string(container.Streams[2].Offset)),
            edge::LiteralText(container::kLongLiterals));

  // -q removes the warnings from standard error but not the status 2 they cause.
  const RunResult placed = Vortanix(dir, {"-d", "--scan", "-q", "--output-dir", "out", "c.bin"});
  ASSERT_TRUE(Ended(placed, 2));
  EXPECT_EQ(placed.Stderr, "") << "-q hides the warnings";
  EXPECT_EQ(dir.Read("out/c.bin." + std::to_string(container.Streams[0].Offset)), "ababababab");

  // With -c one stream named by its offset is written to standard output only, and with no warning
  // the status is 0.
  const RunResult one =
      Vortanix(dir, {"-dc", "--offset", std::to_string(container.Streams[0].Offset), "c.bin"});
  ASSERT_TRUE(Ended(one, 0));
  EXPECT_EQ(one.Stdout, "ababababab");
}

TEST(ContainerTest, TestScanReportsEachStream) {
  WorkDir dir;
  const Container container = container::MixedContainer();
  dir.Put("c.bin", container.Bytes);
  const Tree before = dir.Snapshot();
  const RunResult tested = Vortanix(dir, {"-t", "--scan", "c.bin"});
  ASSERT_TRUE(Ended(tested, 2));
  for (const ExpectedStream& stream : container.Streams) {
    const std::string subject = "vortanix: c.bin: offset " + std::to_string(stream.Offset) + ": ";
    // Each outcome maps to the text -t prints for it. Only "ok" is not a warning, which is why the
    // run ends with status 2.
    const std::string says = stream.Outcome == "ok"        ? "OK, extent "
                             : stream.Outcome == "overrun" ? "warning: overrun"
                             : stream.Outcome == "wrap"    ? "warning: wrap onto the header"
                             : stream.Outcome == "corrupt" ? "warning: " + std::string(kReadError)
                                                           : "warning: " + std::string(kRejection);
    EXPECT_TRUE(Contains(tested.Stderr, subject + says)) << subject + says << "\n" << tested.Stderr;
  }
  EXPECT_TRUE(SameTree(before, dir.Snapshot())) << "-t writes nothing";

  // A file with no stream at all is an error, status 1, not a warning.
  dir.Put("plain", container::Filler(100000, 4));
  const RunResult none = Vortanix(dir, {"-t", "--scan", "plain"});
  ASSERT_TRUE(Ended(none, 1));
  EXPECT_EQ(none.Stderr, "vortanix: plain: no Vortanix stream found\n");
}

// A container of more than 4 GiB, sparse but for its streams: scanned in
// bounded memory, with offsets past 32 bits.
TEST(ContainerTest, ScansAGiantSparseFileInBoundedMemory) {
  WorkDir dir;
  // 5 GiB + 123 bytes. The second stream, at 4 GiB + 7, lies past 2^32, so its offset needs more
  // than 32 bits.
  const uint64_t size = (uint64_t{5} << 30) + 123;
  const std::vector<uint64_t> offsets = {(uint64_t{1} << 30) + 3, (uint64_t{4} << 30) + 7};
  {
    const std::string path = dir.Abs("giant.img");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Growing the file with ftruncate leaves it sparse, so only the two written streams take disk
    // space.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    const std::string example = testing::AsString(testing::ExampleFile());
    for (const uint64_t offset : offsets) {
      ASSERT_EQ(::pwrite(fd, example.data(), example.size(), static_cast<off_t>(offset)),
                static_cast<ssize_t>(example.size()));
    }
    ::close(fd);
  }
  const RunResult listed = Vortanix(dir, {"-l", "--scan", "giant.img"});
  ASSERT_TRUE(Ended(listed, 0));
  const auto table = TableOf(listed.Stdout);
  ASSERT_EQ(table.size(), 2u) << listed.Stdout;
  EXPECT_EQ(table[0].at("offset"), std::to_string(offsets[0]));
  EXPECT_EQ(table[1].at("offset"), std::to_string(offsets[1]));
  EXPECT_EQ(table[1].at("extent"), "20");
  // size - offset - 20 = (5 GiB + 123) - (4 GiB + 7) - 20 = 1 GiB + 96.
  EXPECT_EQ(table[1].at("after"), std::to_string(size - offsets[1] - 20));
  // The largest image and a read buffer, not the file.
  EXPECT_GT(listed.MaxResidentKiB, 0);
  // Under 64 MiB resident while scanning a 5 GiB file shows the file is read in pieces, not loaded
  // whole.
  EXPECT_LT(listed.MaxResidentKiB, 64 * 1024) << "KiB resident";

  const RunResult decoded = Vortanix(dir, {"-d", "--scan", "giant.img"});
  ASSERT_TRUE(Ended(decoded, 0));
  EXPECT_EQ(dir.Read("giant.img." + std::to_string(offsets[1])), "ababababab");
  EXPECT_LT(decoded.MaxResidentKiB, 64 * 1024) << "KiB resident";
}

// ---------------------------------------------------------------------------
// What -v says of the header, and of a prefix that is not written.

TEST(VerboseTest, NamesThePrefixTheHeaderBytesTokensAndCrossings) {
  WorkDir dir;
  std::string file = std::string(32, 'p') + testing::AsString(testing::ExampleFile());
  // Byte 8 of the header behind a 32-byte prefix is set to 0xab. -v reports it beside bytes 14 and
  // 15, which stay 00.
  file[32 + 8] = '\xab';
  dir.Put("f.vtx", file);
  const RunResult listed = Vortanix(dir, {"-l", "-v", "f.vtx"});
  ASSERT_TRUE(Ended(listed, 0));
  EXPECT_EQ(
      listed.Stderr,
      "vortanix: f.vtx: 32-byte prefix; header bytes 8, 14, 15: ab 00 00; tokens: 2 literals, "
      "1 match; 0 block crossings\n");
  const RunResult decoded = Vortanix(dir, {"-d", "-v", "f.vtx"});
  ASSERT_TRUE(Ended(decoded, 0));
  // Decoding drops the prefix and writes f.vtx's stream to "f".
  EXPECT_TRUE(Contains(decoded.Stderr, "32-byte prefix not written")) << decoded.Stderr;
  EXPECT_EQ(dir.Read("f"), "ababababab");
}

// ---------------------------------------------------------------------------
// Trees: -r with --output-dir, there and back.

TEST(TreeTest, PacksAndUnpacksAWholeTreeBelowAnOutputDirectory) {
  // Packs a tree that holds links, an empty file and an empty directory. Links are not followed,
  // and the empty file is packed with a warning.
  WorkDir dir;
  const std::string a = Text(50);
  const std::string b = Text(70);
  dir.Put({{"tree/a.txt", a},
           {"tree/sub/deep/b.bin", b},
           {"tree/sub/c", ""},
           {"tree/empty", DirEntry()},
           {"tree/link", LinkEntry("a.txt")},
           {"tree/dirlink", LinkEntry("sub")}});
  const Tree source = dir.Snapshot();

  const RunResult packed = Vortanix(dir, {"-r", "tree", "--output-dir", "packed"});
  ASSERT_TRUE(Ended(packed, 2)) << "the empty file is a warning";
  Tree expected = source;
  for (const char* name :
       {"packed/tree/a.txt.vtx", "packed/tree/sub/deep/b.bin.vtx", "packed/tree/sub/c.vtx"}) {
    expected[name] = dir.Read(name);
  }
  // Only directories that receive files are made below packed, so tree/empty has no copy there.
  for (const char* made : {"packed", "packed/tree", "packed/tree/sub", "packed/tree/sub/deep"}) {
    expected[made] = DirEntry();
  }
  EXPECT_TRUE(SameTree(expected, dir.Snapshot())) << "links are not followed";

  // The whole packed path, "packed" included, is placed below back.
  const RunResult unpacked = Vortanix(dir, {"-d", "-r", "packed", "--output-dir", "back"});
  ASSERT_TRUE(Ended(unpacked, 2));
  EXPECT_TRUE(dir.Read("back/packed/tree/a.txt") == a);
  EXPECT_TRUE(dir.Read("back/packed/tree/sub/deep/b.bin") == b);
  EXPECT_EQ(dir.Read("back/packed/tree/sub/c"), "");

  // Decoding takes only .vtx names, and -l lists them in tree order.
  dir.Put("packed/tree/notes", "not a Vortanix file");
  // -l with -r skips "notes" because its name lacks .vtx, and lists sub/c.vtx before the files in
  // sub/deep.
  const RunResult listed = Vortanix(dir, {"-l", "-r", "packed"});
  ASSERT_TRUE(Ended(listed, 0));
  const auto table = TableOf(listed.Stdout);
  ASSERT_EQ(table.size(), 3u) << listed.Stdout;
  EXPECT_EQ(table[0].at("name"), "packed/tree/a.txt.vtx");
  EXPECT_EQ(table[1].at("name"), "packed/tree/sub/c.vtx");
  EXPECT_EQ(table[2].at("name"), "packed/tree/sub/deep/b.bin.vtx");
}

TEST(TreeTest, RefusesAPathThatClimbsOutOfTheOutputDirectory) {
  WorkDir dir;
  dir.Put("in/a.txt", Text(5));
  dir.Put("b.txt", Text(6));
  // "in/../b.txt" holds a whole ".." component and is refused with status 1, while the plain b.txt
  // goes on into out.
  const RunResult result = Vortanix(dir, {"--output-dir", "out", "in/../b.txt", "b.txt"});
  ASSERT_TRUE(Ended(result, 1));
  EXPECT_TRUE(result.Stderr.starts_with("vortanix: in/../b.txt: ")) << result.Stderr;
  EXPECT_EQ(dir.Read("out/b.txt.vtx").empty(), false) << "the others go on";
  EXPECT_EQ(dir.Snapshot().count("b.txt.vtx"), 0u);

  // An absolute input loses its leading slash, so its output lands at abs followed by the full
  // path.
  const RunResult absolute = Vortanix(dir, {"--output-dir", "abs", dir.Abs("b.txt")});
  ASSERT_TRUE(Ended(absolute, 0));
  EXPECT_FALSE(dir.Read("abs" + dir.Abs("b.txt") + ".vtx").empty()) << "a leading / is dropped";
}

}  // namespace
}  // namespace vortanix::cli
