#include "encoder/encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/byte_stream.h"
#include "common/console.h"
#include "decoder/bit_reader.h"
#include "decoder/decoder_state.h"
#include "decoder/token_decoder.h"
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
};

// The file as the decompressor sees it.
Decoded Decode(const std::vector<uint8_t>& file) {
  ByteStream image = testing::StreamOf(file);
  DecoderState state;
  Decoded decoded{PrepareDecoder(image, state), DecodeEnd::kComplete, {}, false};
  if (!decoded.Base) return decoded;
  ByteStream output;
  QuietConsole console;
  decoded.End = DecodeTokens(state, image, output, console);
  decoded.Output = testing::BytesOf(output);
  decoded.Wrapped = ReaderWrapped(state);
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
  // The stream is every used word, less zero bytes at the very end.
  const uint64_t stream_bytes = (result.StreamBits + 31) / 32 * 4;
  if (file.size() > 48) {
    EXPECT_LE(file.size(), base + 16 + stream_bytes) << name;
    EXPECT_GE(file.size() + 3, base + 16 + stream_bytes) << name;
  }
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
