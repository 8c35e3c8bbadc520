// The encoder's sizes on a fixed set of inputs, as the encoder before the
// multi-threaded, low-memory match finder wrote them. Its files were proven
// optimal for their widths and its automatic choice exact, so no change may
// make any of them larger or smaller, nor change the chosen pair; the bytes
// may differ only where equally short parses are broken differently. A file
// holds the stream's words whole, its last one included even where that ends
// in zero bytes, so its size follows from the stream bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encoder/encoder.h"

namespace vortanix {
namespace {

uint32_t Next(std::mt19937& random) {
  return static_cast<uint32_t>(random());
}

// Words of a small vocabulary in lines of varying length, as text and
// source code repeat themselves.
std::vector<uint8_t> Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "the",     "of",     "and",   "static", "const",  "return", "vortanix", "window",
      "match",   "length", "bits",  "int",    "struct", "for",    "while",    "if",
      "include", "value",  "table", "stream", "header", "size",   "data",     "{",
      "}",       "(",      ")",     ";",      "=",      "+=",     "0x1F",     "\t"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    const uint32_t words = 1 + Next(random) % 12;
    for (uint32_t k = 0; k < words; ++k) {
      // A skewed choice: a few words are far more common than the rest.
      const uint32_t pick = (Next(random) % 32) * (Next(random) % 32) / 32;
      text += kWords[pick];
      text += ' ';
    }
    text += std::to_string(Next(random) % 1000) + "\n";
  }
  text.resize(size);
  return {text.begin(), text.end()};
}

// Records of little-endian fields: a counter, a slowly changing value, a
// tag, and now and then a noisy byte, as tables in binaries look.
std::vector<uint8_t> Records(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes;
  uint32_t counter = 0, level = 1000;
  while (bytes.size() < size) {
    const uint32_t fields[3] = {counter++, level, 0xCAFE0000u | (Next(random) % 4)};
    if (Next(random) % 8 == 0) level += Next(random) % 5;
    for (const uint32_t field : fields) {
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(field >> (8 * b)));
    }
    if (Next(random) % 16 == 0) bytes.push_back(static_cast<uint8_t>(Next(random)));
  }
  bytes.resize(size);
  return bytes;
}

// Zero runs, one longer than 2^17 bytes, between noise and short periods:
// matches far longer than any usual length field.
std::vector<uint8_t> Runs() {
  std::mt19937 random(3);
  std::vector<uint8_t> bytes;
  const auto noise = [&](size_t count) {
    for (size_t k = 0; k < count; ++k) bytes.push_back(static_cast<uint8_t>(Next(random)));
  };
  noise(3000);
  bytes.insert(bytes.end(), 140000, 0);
  noise(500);
  for (int k = 0; k < 9000; ++k) bytes.push_back(static_cast<uint8_t>("abcab"[k % 5]));
  noise(200);
  bytes.insert(bytes.end(), 70000, 0xFF);
  bytes.push_back(1);
  bytes.insert(bytes.end(), 40000, 0);
  noise(1000);
  return bytes;
}

// A random block copied again and again from near and far, each copy a
// little changed: matches from every window size.
std::vector<uint8_t> Copies(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(20000);
  for (auto& b : bytes) b = static_cast<uint8_t>(Next(random) % 64);
  while (bytes.size() < size) {
    const size_t from = Next(random) % bytes.size();
    const size_t length = std::min<size_t>(8 + Next(random) % 4000, bytes.size() - from);
    for (size_t k = 0; k < length; ++k) bytes.push_back(bytes[from + k]);
    bytes.push_back(static_cast<uint8_t>(Next(random)));
  }
  bytes.resize(size);
  return bytes;
}

// A Fibonacci word: long matches at many distances at once.
std::vector<uint8_t> Fibonacci(size_t size) {
  std::string a = "a", b = "ab";
  while (b.size() < size) {
    std::string next = b;
    next += a;
    a = std::exchange(b, std::move(next));
  }
  b.resize(size);
  return {b.begin(), b.end()};
}

std::vector<uint8_t> Random(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(Next(random));
  return bytes;
}

std::vector<uint8_t> InputNamed(const std::string& name) {
  if (name == "text") return Text(300000, 1);
  if (name == "records") return Records(200000, 2);
  if (name == "runs") return Runs();
  if (name == "copies") return Copies(400000, 4);
  if (name == "fibonacci") return Fibonacci(150000);
  if (name == "random") return Random(30000, 6);
  return {};
}

struct Pin {
  const char* Input;
  int DistanceBits;  // -1: chosen by the encoder
  int LengthBits;    // -1: chosen by the encoder
  uint64_t FileSize;
  uint64_t StreamBits;
  int ChosenDistanceBits;
  int ChosenLengthBits;
};

// Recorded from the encoder as it was before the rework.
const Pin kPins[] = {
#include "pinned_sizes.inc"
};

// On one thread and on several, which split the work differently.
TEST(PinnedSizesTest, EveryPairAndTheAutomaticChoiceKeepTheirSizes) {
  for (const unsigned threads : {1u, 4u}) {
    std::string current_name;
    std::vector<uint8_t> data;
    for (const Pin& pin : kPins) {
      if (pin.Input != current_name) {
        current_name = pin.Input;
        data = InputNamed(current_name);
        ASSERT_FALSE(data.empty()) << current_name;
      }
      EncodeOptions options;
      options.Threads = threads;
      if (pin.DistanceBits >= 0) options.DistanceBits = static_cast<uint8_t>(pin.DistanceBits);
      if (pin.LengthBits >= 0) options.LengthBits = static_cast<uint8_t>(pin.LengthBits);
      const EncodeResult result = EncodeFile(data, options);
      const std::string name = std::string(pin.Input) + " " + std::to_string(pin.DistanceBits) +
                               "/" + std::to_string(pin.LengthBits) + " on " +
                               std::to_string(threads) + " threads";
      EXPECT_EQ(result.File.size(), pin.FileSize) << name;
      EXPECT_EQ(result.StreamBits, pin.StreamBits) << name;
      EXPECT_EQ(result.DistanceBits, pin.ChosenDistanceBits) << name;
      EXPECT_EQ(result.LengthBits, pin.ChosenLengthBits) << name;
    }
  }
}

}  // namespace
}  // namespace vortanix
