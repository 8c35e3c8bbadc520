#include "encoder/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/byte_stream.h"
#include "common/console.h"
#include "decoder/bit_reader.h"
#include "decoder/decoder_state.h"
#include "decoder/token_decoder.h"
#include "encoder/decode_check.h"
#include "reference.h"
#include "support/byte_streams.h"
#include "support/crafted_files.h"

namespace vortanix {
namespace {

using testing::BytesOf;
using testing::RandomBytes;

struct Decoded {
  std::optional<HeaderBase> Base;
  DecodeEnd End;
  std::vector<uint8_t> Output;
  bool Wrapped;
  uint64_t FetchedEnd;  // the image position after the last word fetched
};

// The file as the decompressor sees it.
Decoded Decode(const std::vector<uint8_t>& file) {
  ByteStream image = testing::StreamOf(file);
  DecoderState state;
  Decoded decoded{PrepareDecoder(image, state), DecodeEnd::kComplete, {}, false, 0};
  if (!decoded.Base) return decoded;
  ByteStream output;
  QuietConsole console;
  decoded.End = DecodeTokens(state, image, output, console);
  decoded.Output = testing::BytesOf(output);
  decoded.Wrapped = ReaderWrapped(state);
  // A fetch that wraps leaves BlockBase at RingStart; its word ended at RingEnd.
  decoded.FetchedEnd =
      decoded.Wrapped ? state.RingEnd : uint64_t{state.BlockBase} + state.BlockOffset;
  return decoded;
}

EncodeOptions Fixed(uint8_t distance_bits, uint8_t length_bits) {
  EncodeOptions options;
  options.DistanceBits = distance_bits;
  options.LengthBits = length_bits;
  return options;
}

std::string RefusalOf(const std::vector<uint8_t>& data, const EncodeOptions& options) {
  try {
    EncodeFile(data, options);
  } catch (const EncodeError& refusal) {
    return refusal.Message();
  }
  return "";
}

// The size of a file of whole words: the prefix, the header, the words that
// hold the stream's bits, and no less than 48 bytes.
uint64_t WholeWordSize(const EncodeResult& result, uint32_t base) {
  return std::max<uint64_t>(base + 16 + (result.StreamBits + 31) / 32 * 4, 48);
}

void ExpectRoundTrip(const std::vector<uint8_t>& data, const EncodeOptions& options,
                     const std::string& name) {
  const EncodeResult result = EncodeFile(data, options);
  const std::vector<uint8_t>& file = result.File;
  ASSERT_GE(file.size(), 48u) << name;
  const uint32_t base = options.Prefix ? 32 : 0;
  const Decoded decoded = Decode(file);
  ASSERT_EQ(decoded.Base, std::optional<HeaderBase>(base)) << name;
  EXPECT_EQ(decoded.End, DecodeEnd::kComplete) << name;
  EXPECT_EQ(decoded.Output, data) << name;
  EXPECT_FALSE(decoded.Wrapped) << name;
  EXPECT_FALSE(result.EmptyInputOverruns);
  // Header: size, widths, bytes 8, 14 and 15 as the options give them.
  EXPECT_EQ(file[base + 8], options.Spare.Byte8);
  EXPECT_EQ(file[base + 9], static_cast<uint8_t>(data.size() >> 16));
  EXPECT_EQ(file[base + 10], static_cast<uint8_t>(data.size() >> 8));
  EXPECT_EQ(file[base + 11], static_cast<uint8_t>(data.size()));
  EXPECT_EQ(file[base + 12], result.DistanceBits);
  EXPECT_EQ(file[base + 13], result.LengthBits);
  EXPECT_EQ(file[base + 14], options.Spare.Byte14);
  EXPECT_EQ(file[base + 15], options.Spare.Byte15);
  if (options.DistanceBits) {
    EXPECT_EQ(result.DistanceBits, *options.DistanceBits);
  }
  if (options.LengthBits) {
    EXPECT_EQ(result.LengthBits, *options.LengthBits);
  }
  // The stream is every used word, whole.
  EXPECT_EQ(file.size(), WholeWordSize(result, base)) << name;
}

TEST(EncoderTest, WritesTheExampleFile) {
  const EncodeResult result = EncodeFile(BytesOf("ababababab"), Fixed(4, 4));
  EXPECT_EQ(result.File, testing::ExampleFile());
  EXPECT_EQ(result.StreamBits, 27u);
}

TEST(EncoderTest, RoundTrips) {
  std::string text;
  for (int k = 0; k < 200; ++k) text += "line " + std::to_string(k * k % 97) + " of the text\n";
  const testing::Sample samples[] = {
      {"one byte", {0x42}},
      {"two bytes", {0, 0}},
      {"random", RandomBytes(5000, 256, 11)},
      {"run", std::vector<uint8_t>(70000, 0)},
      {"text", BytesOf(text)},
      {"binary-ish", RandomBytes(3000, 3, 12)},
  };
  for (const auto& sample : samples) {
    ExpectRoundTrip(sample.Data, {}, sample.Name + " auto");
    ExpectRoundTrip(sample.Data, Fixed(0, 0), sample.Name + " 0/0");
    ExpectRoundTrip(sample.Data, Fixed(24, 24), sample.Name + " 24/24");
    ExpectRoundTrip(sample.Data, Fixed(9, 5), sample.Name + " 9/5");
    EncodeOptions half;
    half.LengthBits = 3;
    ExpectRoundTrip(sample.Data, half, sample.Name + " length 3");
  }
}

TEST(EncoderTest, AutomaticWidthsNeverLoseToAFixedPair) {
  std::string text;
  for (int k = 0; k < 300; ++k)
    text += "entry " + std::to_string(k % 37) + " value " + std::to_string(k % 11) + ";";
  const std::vector<uint8_t> data = BytesOf(text);
  const EncodeResult chosen = EncodeFile(data);
  for (int d = 0; d <= 24; d += 3) {
    for (int l = 0; l <= 24; l += 4) {
      const EncodeResult fixed =
          EncodeFile(data, Fixed(static_cast<uint8_t>(d), static_cast<uint8_t>(l)));
      EXPECT_LE(chosen.StreamBits, fixed.StreamBits) << d << "/" << l;
    }
  }
}

TEST(EncoderTest, EmptyDataIsOneOverrunningMatch) {
  for (const EncodeOptions& options : {EncodeOptions{}, Fixed(7, 3), Fixed(24, 24)}) {
    const EncodeResult result = EncodeFile({}, options);
    EXPECT_TRUE(result.EmptyInputOverruns);
    EXPECT_EQ(result.StreamBits, 1u + result.DistanceBits + result.LengthBits);
    EXPECT_EQ(result.File.size(), 48u);
    const Decoded decoded = Decode(result.File);
    ASSERT_TRUE(decoded.Base.has_value());
    EXPECT_EQ(decoded.End, DecodeEnd::kOverrun);
    EXPECT_TRUE(decoded.Output.empty());
  }
  EXPECT_EQ(EncodeFile({}).DistanceBits, 0);
  EXPECT_EQ(EncodeFile({}).LengthBits, 0);
}

TEST(EncoderTest, PrefixGoesBeforeTheHeader) {
  EncodeOptions options;
  options.Prefix.emplace();
  for (size_t k = 0; k < 32; ++k) (*options.Prefix)[k] = static_cast<uint8_t>(k * 7);
  const std::vector<uint8_t> data = BytesOf("prefixed prefixed prefixed data");
  ExpectRoundTrip(data, options, "prefix");
  const EncodeResult result = EncodeFile(data, options);
  EXPECT_TRUE(std::equal(options.Prefix->begin(), options.Prefix->end(), result.File.begin()));

  std::copy(std::begin(kMagic), std::end(kMagic), options.Prefix->begin());
  EXPECT_NE(RefusalOf(data, options).find("prefix"), std::string::npos);
}

// Bytes 8, 14 and 15 are the decoder's to ignore and the application's to read.
TEST(EncoderTest, SpareHeaderBytesAreWrittenAsGiven) {
  const std::vector<uint8_t> data = BytesOf("spare bytes, spare bytes, spare bytes");
  for (const bool prefixed : {false, true}) {
    EncodeOptions options;
    options.Spare = {0xA5, 0x00, 0xFF};
    if (prefixed) options.Prefix.emplace().fill('p');
    ExpectRoundTrip(data, options, prefixed ? "spare bytes behind a prefix" : "spare bytes");
  }
}

TEST(EncoderTest, RefusesWhatTheFormatCannotHold) {
  const std::vector<uint8_t> small = BytesOf("abc");
  EXPECT_NE(RefusalOf(small, Fixed(25, 4)).find("distance bits must be 0 to 24, not 25"),
            std::string::npos);
  EXPECT_NE(RefusalOf(small, Fixed(4, 255)).find("length bits must be 0 to 24, not 255"),
            std::string::npos);
  const std::string too_large = RefusalOf(std::vector<uint8_t>(16777216, 'a'), {});
  EXPECT_NE(too_large.find("16,777,216"), std::string::npos) << too_large;
  EXPECT_NE(too_large.find("16,777,215"), std::string::npos) << too_large;
}

// Sizes 32,721 to 32,752 put the wrap point at the end of the first block:
// the stream must end within its 32,752 bytes. Random bytes need about 9/8
// of their size and cannot; a repetitive input can.
TEST(EncoderTest, WrapBandRefusesStreamsThatReachThePoint) {
  for (const uint32_t size : {32721u, 32736u, 32752u}) {
    const std::vector<uint8_t> random = RandomBytes(size, 256, size);
    const std::string automatic = RefusalOf(random, {});
    EXPECT_NE(automatic.find("no choice of widths fits"), std::string::npos) << automatic;
    EXPECT_NE(automatic.find("wraps back to the header after 32,752 bytes"), std::string::npos)
        << automatic;
    const std::string fixed = RefusalOf(random, Fixed(10, 4));
    EXPECT_NE(fixed.find("with distance bits 10 and length bits 4"), std::string::npos) << fixed;
    EXPECT_NE(fixed.find("wraps back to the header"), std::string::npos) << fixed;
    ExpectRoundTrip(RandomBytes(size, 2, size), {}, "two letters " + std::to_string(size));
  }
  // Just outside the band the reader does not wrap there.
  for (const uint32_t size : {32720u, 32753u}) {
    ExpectRoundTrip(RandomBytes(size, 256, size), {}, "random " + std::to_string(size));
  }
}

// The reader fetches at most 8,355,824 bytes of stream; literals cost 9 bits,
// so about 7.43 MB of random bytes already need more.
TEST(EncoderTest, RefusesAStreamBeyondTheBlockBudget) {
  const std::vector<uint8_t> random = RandomBytes(7500000, 256, 99);
  const std::string refusal = RefusalOf(random, Fixed(23, 4));
  EXPECT_NE(refusal.find("reads at most 8,355,824 bytes of stream"), std::string::npos) << refusal;
  std::vector<uint8_t> fits(random.begin(), random.begin() + 7400000);
  const EncodeResult result = EncodeFile(fits, Fixed(23, 4));
  EXPECT_GT(result.File.size(), 8300000u);
  EXPECT_EQ(Decode(result.File).Output, fits);
}

// Bytes that are no zeros repeated, then `zeros` zero bytes: at widths 0/0
// (every match of distance 1 and length 2, one bit) a parse of 9 bits for
// each byte of the first part and for the first zero, then one bit for each
// two zeros after it (`zeros` odd).
std::vector<uint8_t> LiteralsThenZeros(size_t literals, size_t zeros) {
  std::vector<uint8_t> data(literals + zeros, 0);
  for (size_t k = 0; k < literals; ++k) data[k] = static_cast<uint8_t>(1 + k % 251);
  return data;
}

uint64_t LiteralsThenZerosBits(size_t literals, size_t zeros) {
  return 9 * (uint64_t{literals} + 1) + (zeros - 1) / 2;
}

// A file ends with the last word that the decoder fetches, so that nothing
// behind it (the next file of an archive, a container's 0xFF padding) can
// change what it decodes to: the reader fetches a word only when a field needs
// its bits, and the fetch that crosses a block, wraps or spends the budget
// takes no word beyond. Files of assorted data and widths, and files whose
// stream ends exactly at a block's end, at the wrap point and at the budget's
// last word, each followed by other bytes.
TEST(EncoderTest, FilesEndWithTheLastWordFetchedAndAnythingAfterChangesNothing) {
  struct Case {
    std::string Name;
    std::vector<uint8_t> Data;
    EncodeOptions Options;
    uint64_t Bits = 0;  // the stream bits, where the case is built for them
  };
  std::vector<Case> cases;
  EncodeOptions prefixed;
  prefixed.Prefix.emplace().fill('p');
  const EncodeOptions pairs[] = {EncodeOptions{}, Fixed(0, 0),   Fixed(3, 2), Fixed(9, 5),
                                 Fixed(16, 4),    Fixed(24, 24), prefixed};
  const char* const pair_names[] = {"auto", "0/0", "3/2", "9/5", "16/4", "24/24", "prefix"};
  std::vector<testing::Sample> samples = testing::Samples();
  samples.push_back({"one byte", {0x42}});
  samples.push_back({"empty", {}});
  samples.push_back({"seq 1 3000", {}});
  for (int k = 1; k <= 3000; ++k) {
    const std::string line = std::to_string(k) + "\n";
    samples.back().Data.insert(samples.back().Data.end(), line.begin(), line.end());
  }
  for (const testing::Sample& sample : samples) {
    for (size_t p = 0; p < std::size(pairs); ++p) {
      cases.push_back({sample.Name + " " + pair_names[p], sample.Data, pairs[p]});
    }
  }
  // 8,188 words fill the first block (stream offsets 16 to 32,767).
  cases.push_back({"block's last word", LiteralsThenZeros(29000, 2015), Fixed(0, 0), 262016});
  EncodeOptions prefixed_0_0 = Fixed(0, 0);
  prefixed_0_0.Prefix = prefixed.Prefix;
  cases.push_back(
      {"block's last word behind a prefix", LiteralsThenZeros(29000, 2015), prefixed_0_0, 262016});
  cases.push_back({"first bit of a block", LiteralsThenZeros(29000, 2017), Fixed(0, 0), 262017});
  // 32,732 bytes put the wrap point at the first block's end: its last word
  // is the stream's.
  cases.push_back({"wrap point", LiteralsThenZeros(28899, 3833), Fixed(0, 0), 262016});
  // 2,088,956 words, all that the reader fetches.
  cases.push_back(
      {"budget's last word", LiteralsThenZeros(7000000, 7693167), Fixed(0, 0), 66846592});

  std::mt19937 random(20);
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const EncodeResult result = EncodeFile(c.Data, c.Options);
    if (c.Bits != 0) {
      const size_t zeros =
          static_cast<size_t>(std::count(c.Data.begin(), c.Data.end(), uint8_t{0}));
      ASSERT_EQ(LiteralsThenZerosBits(c.Data.size() - zeros, zeros), c.Bits);
      ASSERT_EQ(result.StreamBits, c.Bits);
    }
    const std::vector<uint8_t>& file = result.File;
    const uint32_t base = c.Options.Prefix ? 32 : 0;
    EXPECT_EQ(file.size(), WholeWordSize(result, base));
    const Decoded alone = Decode(file);
    ASSERT_TRUE(alone.Base.has_value());
    EXPECT_EQ(alone.Output, c.Data);
    EXPECT_EQ(alone.Wrapped, c.Name == "wrap point");
    if (file.size() > 48) {
      EXPECT_EQ(alone.FetchedEnd, file.size());
    } else {
      EXPECT_LE(alone.FetchedEnd, file.size());
    }
    std::vector<std::vector<uint8_t>> tails = {
        {0xFF}, {0xFF, 0xFF, 0xFF}, std::vector<uint8_t>(4, 0xFF), std::vector<uint8_t>(64)};
    for (uint8_t& b : tails.back()) b = static_cast<uint8_t>(random());
    if (file.size() < 100000) tails.push_back(file);  // the same file again, as in an archive
    if (file.size() > 1000000) tails.resize(2);
    for (const std::vector<uint8_t>& tail : tails) {
      std::vector<uint8_t> followed = file;
      followed.insert(followed.end(), tail.begin(), tail.end());
      const Decoded after = Decode(followed);
      EXPECT_EQ(after.Base, alone.Base);
      EXPECT_EQ(after.End, alone.End) << tail.size() << " bytes after the file";
      EXPECT_TRUE(after.Output == alone.Output) << tail.size() << " bytes after the file";
      EXPECT_EQ(after.FetchedEnd, alone.FetchedEnd);
    }
  }
}

// The in-memory check refuses a file that the decoder would pad, and one with
// bytes behind its last word: the first changes with what follows it, the
// second is longer than it needs to be.
TEST(EncoderTest, CheckRefusesAFileThatDoesNotEndWithItsLastWord) {
  const std::vector<uint8_t> data = LiteralsThenZeros(1000, 301);
  const EncodeResult result = EncodeFile(data, Fixed(0, 0));
  std::vector<uint8_t> file = result.File;
  ASSERT_GT(file.size(), 48u);
  // Matches alone in the last word: all its bits are zero.
  ASSERT_EQ(file.back(), 0);
  EXPECT_NO_THROW(CheckDecodesTo(file, 0, data));
  std::vector<uint8_t> cut(file.begin(), file.end() - 1);
  EXPECT_EQ(Decode(cut).Output, data) << "the padding stands in for the byte";
  try {
    CheckDecodesTo(cut, 0, data);
    ADD_FAILURE() << "a file cut inside its last word passed";
  } catch (const Exception& failure) {
    EXPECT_NE(failure.Message().find("internal error: the compressed file ends at byte"),
              std::string::npos)
        << failure.Message();
  }
  file.insert(file.end(), 4, 0);
  EXPECT_THROW(CheckDecodesTo(file, 0, data), Exception);
}

// From nothing, through every phase and shares in between that only grow, up
// to the total; for automatic widths and a fixed pair.
TEST(EncoderTest, ReportsProgressThroughThePhasesUpToTheTotal) {
  const std::vector<uint8_t> data = RandomBytes(20000, 4, 5);
  for (const EncodeOptions& base : {EncodeOptions{}, Fixed(9, 4)}) {
    EncodeOptions options = base;
    std::vector<EncodeProgress> calls;
    options.Progress = [&](const EncodeProgress& progress) { calls.push_back(progress); };
    EncodeFile(data, options);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().Done, 0u);
    bool between = false;
    bool phases[4] = {};
    for (size_t k = 0; k < calls.size(); ++k) {
      EXPECT_EQ(calls[k].Total, 20000u);
      if (k > 0) {
        EXPECT_GE(calls[k].Done, calls[k - 1].Done);
      }
      phases[static_cast<int>(calls[k].Phase)] = true;
      between = between || (calls[k].Done > 0 && calls[k].Done < calls[k].Total);
    }
    EXPECT_TRUE(between);
    for (const bool seen : phases) EXPECT_TRUE(seen);
    EXPECT_EQ(calls.back().Done, 20000u);
    EXPECT_EQ(calls.back().Phase, EncodePhase::kChecking);
  }
}

// Text of words drawn from a small vocabulary, as real text repeats itself:
// most of the narrower windows are ruled out unsearched.
std::vector<uint8_t> WordsText(size_t size, uint32_t seed) {
  std::vector<std::string> words;
  uint32_t x = seed;
  const auto next = [&x] { return x = x * 1103515245u + 12345u; };
  for (int k = 0; k < 800; ++k) {
    std::string word;
    for (uint32_t n = 2 + (next() >> 16) % 9; n > 0; --n)
      word += static_cast<char>('a' + (next() >> 16) % 26);
    words.push_back(word);
  }
  std::vector<uint8_t> text;
  for (int k = 1; text.size() < size; ++k) {
    // Zipf-like: the first words far more often.
    const uint32_t r = (next() >> 8) % 800;
    const std::string& word = words[r * r / 800];
    text.insert(text.end(), word.begin(), word.end());
    text.push_back(k % 12 == 0 ? '\n' : ' ');
  }
  text.resize(size);
  return text;
}

// The line moves with the work: no window that the search never comes to
// holds it back until a jump at the end.
TEST(EncoderTest, ProgressOfAutomaticWidthsMovesWithoutAJumpAtTheEnd) {
  const std::vector<uint8_t> data = WordsText(400000, 7);
  EncodeOptions options;
  options.Threads = 1;
  uint64_t last = 0, largest_step = 0, at_the_check = 0;
  options.Progress = [&](const EncodeProgress& progress) {
    if (progress.Phase == EncodePhase::kChecking && at_the_check == 0) at_the_check = last;
    largest_step = std::max(largest_step, progress.Done - last);
    last = progress.Done;
  };
  EncodeFile(data, options);
  EXPECT_LT(largest_step, data.size() / 3);
  EXPECT_GT(at_the_check, data.size() / 2);
}

}  // namespace
}  // namespace vortanix
