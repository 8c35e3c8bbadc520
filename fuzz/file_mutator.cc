#include "file_mutator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "decoder/decoder_state.h"
#include "decoder/reader_geometry.h"
#include "mutation_draws.h"
#include "mutation_tokens.h"
#include "support/stream_bits.h"

namespace vortanix::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::StreamBits;

// Token walks stop here, so that a mutation costs less than the run it
// feeds; the stream after the walked tokens is kept as it is.
constexpr size_t kWalkTokens = 4096;
// One block-edge layout in this many goes to a far block (9 to 255).
constexpr uint64_t kFarBlockOdds = 1000;
// Files larger than this are mostly cut back to a small one.
constexpr size_t kLargeFile = size_t{1} << 20;

// A file taken apart: the prefix (empty, or the 32 bytes before a header at
// 32), the header and the stream behind it.
struct FileParts {
  Bytes Prefix;
  std::array<uint8_t, kHeaderSize> Header{};
  Bytes Stream;

  uint32_t Size() const {
    return uint32_t{Header[9]} << 16 | uint32_t{Header[10]} << 8 | Header[11];
  }
  void SetSize(uint64_t size) {
    const uint32_t s = static_cast<uint32_t>(std::min<uint64_t>(size, kMaxDecompressedSize));
    Header[9] = static_cast<uint8_t>(s >> 16);
    Header[10] = static_cast<uint8_t>(s >> 8);
    Header[11] = static_cast<uint8_t>(s);
  }
};

Widths WidthsOf(const FileParts& file) {
  return {file.Header[12], file.Header[13]};
}

bool MagicAt(std::span<const uint8_t> file, size_t position) {
  return file.size() >= position + sizeof(kMagic) &&
         std::memcmp(file.data() + position, kMagic, sizeof(kMagic)) == 0;
}

// False when the decoder would not take `file` for a Vortanix file.
bool Split(std::span<const uint8_t> file, FileParts& parts) {
  if (file.size() < kMinFileSize) return false;
  size_t base = 0;
  if (!MagicAt(file, 0)) {
    if (!MagicAt(file, kPrefixSize)) return false;
    base = kPrefixSize;
  }
  parts.Prefix.assign(file.begin(), file.begin() + static_cast<ptrdiff_t>(base));
  std::copy_n(file.begin() + static_cast<ptrdiff_t>(base), kHeaderSize, parts.Header.begin());
  parts.Stream.assign(file.begin() + static_cast<ptrdiff_t>(base + kHeaderSize), file.end());
  return true;
}

Bytes Join(const FileParts& parts) {
  Bytes file = parts.Prefix;
  file.insert(file.end(), parts.Header.begin(), parts.Header.end());
  file.insert(file.end(), parts.Stream.begin(), parts.Stream.end());
  return file;
}

// ---------------------------------------------------------------------------
// Mutations of a file with a header
// ---------------------------------------------------------------------------

class FileMutation {
 public:
  FileMutation(FileParts& file, Rng& rng, size_t max_size)
      : file_(file), rng_(rng), max_stream_(MaxStream(file, max_size)) {}

  void HeaderSize() { file_.SetSize(DrawSize(rng_, Tokens().Produced)); }

  void HeaderWidths() {
    const Widths old_widths = WidthsOf(file_);
    const TokenWalk walk = Tokens();
    if (rng_.OneIn(3)) {
      file_.Header[12] = static_cast<uint8_t>(DrawWidth(rng_));
    } else if (rng_.OneIn(2)) {
      file_.Header[13] = static_cast<uint8_t>(DrawWidth(rng_));
    } else {
      file_.Header[12] = static_cast<uint8_t>(DrawWidth(rng_));
      file_.Header[13] = static_cast<uint8_t>(DrawWidth(rng_));
    }
    // Half the time the same tokens, written again at the new widths.
    if (rng_.OneIn(2) || (WidthsOf(file_).Distance == old_widths.Distance &&
                          WidthsOf(file_).Length == old_widths.Length)) {
      return;
    }
    const Widths widths = WidthsOf(file_);
    StreamBits bits;
    uint64_t pos = 0;
    for (const Token& token : walk.Tokens) {
      Token kept = token;
      kept.First &= token.Literal ? 0xFF : FieldMax(widths.Distance);
      kept.Second &= FieldMax(widths.Length);
      pos = WriteToken(bits, pos, kept, widths);
    }
    const StreamBits old(file_.Stream);
    const uint64_t rest = 8 * uint64_t{file_.Stream.size()} - walk.Starts.back();
    bits.CopyFrom(old, walk.Starts.back(), rest, pos);
    SetStream(bits, pos + rest);
  }

  void HeaderBytes() {
    if (rng_.OneIn(6)) {
      // A magic that differs in one byte, often only in letter case.
      const size_t i = static_cast<size_t>(rng_.Below(sizeof(kMagic)));
      file_.Header[i] = rng_.OneIn(2) ? static_cast<uint8_t>(file_.Header[i] ^ 0x20) : rng_.Byte();
      return;
    }
    static constexpr std::array<size_t, 3> kIgnored = {8, 14, 15};
    file_.Header[kIgnored[rng_.Below(kIgnored.size())]] = rng_.Byte();
  }

  void Prefix() {
    if (!file_.Prefix.empty() && rng_.OneIn(2)) {
      file_.Prefix.clear();
      return;
    }
    file_.Prefix.resize(kPrefixSize);
    for (uint8_t& b : file_.Prefix) b = rng_.OneIn(4) ? 0 : rng_.Byte();
    // The magic at both offsets, or a near miss of it at 0.
    if (rng_.OneIn(4)) {
      std::memcpy(file_.Prefix.data(), kMagic, sizeof(kMagic));
      if (rng_.OneIn(2)) file_.Prefix[static_cast<size_t>(rng_.Below(sizeof(kMagic)))] ^= 0x20;
    }
  }

  // Rewrites, inserts or deletes whole tokens, or changes one field, and
  // writes the tokens after them again so that they keep their values.
  void EditTokens() {
    const Widths widths = WidthsOf(file_);
    TokenWalk walk = Tokens();
    std::vector<Token>& tokens = walk.Tokens;
    const size_t count = tokens.size();
    size_t at = static_cast<size_t>(rng_.Below(count + 1));
    if (count > 0 && at == count && !rng_.OneIn(4)) at = static_cast<size_t>(rng_.Below(count));
    uint64_t before = 0;  // output made by the tokens before `at`
    for (size_t i = 0; i < at; ++i) before += Produces(tokens[i]);
    const int64_t left = static_cast<int64_t>(file_.Size()) - static_cast<int64_t>(before);
    const Style style = DrawStyle(rng_);

    switch (rng_.Pick(std::array<uint32_t, 5>{25, 25, 15, 25, 10})) {
      case 0:  // replace one
        if (at < count) {
          tokens[at] = DrawToken(rng_, style, widths, before, left);
          break;
        }
        [[fallthrough]];
      case 1: {  // insert some
        std::vector<Token> fresh;
        uint64_t made = before;
        for (uint64_t n = rng_.Range(1, rng_.OneIn(8) ? 64 : 4); n > 0; --n) {
          fresh.push_back(
              DrawToken(rng_, style, widths, made,
                        static_cast<int64_t>(file_.Size()) - static_cast<int64_t>(made)));
          made += Produces(fresh.back());
        }
        tokens.insert(tokens.begin() + static_cast<ptrdiff_t>(at), fresh.begin(), fresh.end());
        break;
      }
      case 2:  // delete some
        if (at < count) {
          const size_t n = static_cast<size_t>(std::min<uint64_t>(rng_.Range(1, 8), count - at));
          tokens.erase(tokens.begin() + static_cast<ptrdiff_t>(at),
                       tokens.begin() + static_cast<ptrdiff_t>(at + n));
        }
        break;
      case 3:  // one field of a match, or the literal's byte
        if (at < count) {
          Token& token = tokens[at];
          if (token.Literal) {
            token.First = DrawLiteral(rng_);
          } else if (rng_.OneIn(2)) {
            token.First = DrawDistanceField(rng_, widths.Distance, before, false);
          } else {
            token.Second = DrawLengthField(rng_, widths.Length, left, false);
          }
        }
        break;
      default:  // the other kind of token, the fields drawn afresh
        if (at < count) {
          const bool literal = !tokens[at].Literal;
          tokens[at] = DrawToken(rng_, style, widths, before, left);
          if (tokens[at].Literal != literal) {
            tokens[at].Literal = literal;
            tokens[at].First &= literal ? 0xFF : FieldMax(widths.Distance);
          }
        }
        break;
    }

    // The edited tokens, then the unwalked rest of the stream as it was.
    StreamBits bits;
    uint64_t pos = 0;
    uint64_t produced = 0;
    for (const Token& token : tokens) {
      pos = WriteToken(bits, pos, token, widths);
      produced += Produces(token);
    }
    const StreamBits old(file_.Stream);
    const uint64_t old_end = 8 * uint64_t{file_.Stream.size()};
    const uint64_t rest = old_end > walk.Starts.back() ? old_end - walk.Starts.back() : 0;
    bits.CopyFrom(old, walk.Starts.back(), rest, pos);
    SetStream(bits, pos + rest);
    // Often the size follows, so that the file decodes to its end.
    if (walk.Whole && rng_.OneIn(2)) file_.SetSize(produced);
  }

  // A new stream of drawn tokens, often with the size that they make.
  void Generate() {
    if (rng_.OneIn(3)) {
      file_.Header[12] = static_cast<uint8_t>(DrawWidth(rng_));
      file_.Header[13] = static_cast<uint8_t>(DrawWidth(rng_));
    }
    const Widths widths = WidthsOf(file_);
    const uint64_t bytes = rng_.OneIn(4) ? rng_.Range(0, 64) : rng_.Range(0, 4096);
    const uint64_t end_bit = 8 * std::min<uint64_t>(bytes, max_stream_);
    StreamBits bits;
    uint64_t produced = 0;
    const uint64_t size = file_.Size();
    const uint64_t end = Fill(bits, 0, end_bit, widths, produced, size, DrawStyle(rng_), rng_);
    SetStream(bits, end);
    if (!rng_.OneIn(3))
      file_.SetSize(DrawSize(rng_, Walk(bits, end, widths, kWalkTokens).Produced));
  }

  // More tokens after the last whole one.
  void Append() {
    const Widths widths = WidthsOf(file_);
    const TokenWalk walk = Tokens();
    if (!walk.Whole) return Cut();
    StreamBits bits(file_.Stream);
    uint64_t produced = walk.Produced;
    const uint64_t start = walk.Starts.back();
    const uint64_t room = 8 * max_stream_ > start ? 8 * max_stream_ - start : 0;
    const uint64_t end_bit = start + std::min<uint64_t>(room, 8 * rng_.Range(1, 512));
    const uint64_t end =
        Fill(bits, start, end_bit, widths, produced, file_.Size(), DrawStyle(rng_), rng_);
    SetStream(bits, end);
    if (rng_.OneIn(2)) file_.SetSize(produced);
  }

  // The stream cut at a token's start, a word or a byte, or a few bytes
  // added or removed at its end.
  void Cut() {
    Bytes& stream = file_.Stream;
    switch (rng_.Below(4)) {
      case 0: {
        const TokenWalk walk = Tokens();
        const uint64_t at = walk.Starts[rng_.Below(walk.Starts.size())];
        StreamBits bits(stream);
        StreamBits cut;
        cut.CopyFrom(bits, 0, at, 0);
        SetStream(cut, at);
        break;
      }
      case 1:
        stream.resize(static_cast<size_t>(rng_.Below(stream.size() / 4 + 1) * 4));
        break;
      case 2:
        stream.resize(static_cast<size_t>(rng_.Below(stream.size() + 1)));
        break;
      default:
        if (rng_.OneIn(2) && !stream.empty()) {
          stream.resize(stream.size() - std::min<size_t>(stream.size(), rng_.Range(1, 8)));
        } else {
          for (uint64_t n = rng_.Range(1, 8); n > 0 && stream.size() < max_stream_; --n) {
            stream.push_back(rng_.OneIn(2) ? 0 : rng_.Byte());
          }
        }
        break;
    }
  }

  // The stream's end brought within a few words of a block boundary, often
  // with the wrap set to that very boundary; the last boundary is where the
  // budget runs out.
  void BlockEdge() {
    // Far blocks make files of megabytes, each run a hundred times as long
    // as a small one's: rare, so that they take a small share of the time.
    uint64_t k = 1;
    if (rng_.OneIn(kFarBlockOdds)) {
      k = rng_.OneIn(2) ? 255 : rng_.Range(9, 254);
    } else {
      switch (rng_.Pick(std::array<uint32_t, 3>{60, 25, 15})) {
        case 0:
          k = 1;
          break;
        case 1:
          k = 2;
          break;
        default:
          k = rng_.Range(3, 8);
          break;
      }
    }
    const int64_t delta = rng_.OneIn(4) ? static_cast<int64_t>(rng_.Range(0, 48)) - 24
                                        : 4 * (static_cast<int64_t>(rng_.Range(0, 16)) - 8);
    int64_t target = static_cast<int64_t>(k * kBlockSize - kHeaderSize) + delta;
    target = std::clamp<int64_t>(target, 0, static_cast<int64_t>(max_stream_));
    const uint64_t target_bits = 8 * static_cast<uint64_t>(target);

    const Widths widths = WidthsOf(file_);
    StreamBits bits(file_.Stream);
    uint64_t produced = 0;
    uint64_t pos = 8 * uint64_t{file_.Stream.size()};
    if (pos < target_bits) {
      const TokenWalk walk = Tokens();
      if (walk.Whole) {
        pos = walk.Starts.back();
        produced = walk.Produced;
      }
      // Literals most often: at 9 bits a byte they reach the boundary before
      // the size does.
      const Style style = rng_.OneIn(2) ? Style::kLiterals : DrawStyle(rng_);
      pos = Fill(bits, pos, target_bits, widths, produced, file_.Size(), style, rng_);
    }
    SetStream(bits, std::min(pos, target_bits));
    file_.Stream.resize(static_cast<size_t>(target), 0);

    switch (rng_.Below(4)) {
      case 0:
      case 1:
        file_.SetSize(WrapBandSize(rng_, k));
        break;
      case 2:
        if (produced > 0) file_.SetSize(produced + rng_.Below(3));
        break;
      default:
        file_.SetSize(DrawSize(rng_, produced));
        break;
    }
  }

 private:
  static uint64_t MaxStream(const FileParts& file, size_t max_size) {
    const uint64_t head = file.Prefix.size() + kHeaderSize;
    return max_size > head ? max_size - head : 0;
  }

  TokenWalk Tokens() const {
    return Walk(StreamBits(file_.Stream), 8 * uint64_t{file_.Stream.size()}, WidthsOf(file_),
                kWalkTokens);
  }

  // The stream from `bits` up to bit `end`, in whole words, and sometimes
  // without the zero bytes that end it (the decoder pads them back).
  void SetStream(const StreamBits& bits, uint64_t end) {
    const uint64_t bytes = std::min<uint64_t>((end + 31) / 32 * 4, max_stream_);
    file_.Stream = bits.ToBytes(bytes);
    if (rng_.OneIn(2)) {
      for (int i = 0; i < 3 && !file_.Stream.empty() && file_.Stream.back() == 0; ++i) {
        file_.Stream.pop_back();
      }
    }
  }

  FileParts& file_;
  Rng& rng_;
  const uint64_t max_stream_;
};

// A header for the drawn widths and size; the stream is up to the caller.
FileParts FreshFile(Rng& rng) {
  FileParts file;
  std::memcpy(file.Header.data(), kMagic, sizeof(kMagic));
  file.Header[12] = static_cast<uint8_t>(DrawWidth(rng));
  file.Header[13] = static_cast<uint8_t>(DrawWidth(rng));
  file.SetSize(DrawSize(rng, 0));
  if (rng.OneIn(8)) {
    file.Prefix.resize(kPrefixSize);
    for (uint8_t& b : file.Prefix) b = rng.Byte();
  }
  return file;
}

// Copies `file` into out[0, max_out), cut to fit, with zero bytes up to the
// least length of a Vortanix file most of the time.
size_t Emit(const FileParts& parts, uint8_t* out, size_t max_out, Rng& rng) {
  Bytes file = Join(parts);
  if (file.size() < kMinFileSize && !rng.OneIn(16)) file.resize(kMinFileSize, 0);
  const size_t size = std::min(file.size(), max_out);
  if (size > 0) std::memcpy(out, file.data(), size);
  return size;
}

// A large file cut back in place to a small one with a size of its own:
// copying megabytes to take them apart would cost more than the run.
size_t Shrink(uint8_t* data, size_t size, Rng& rng) {
  const size_t base = MagicAt({data, size}, 0) ? 0 : kPrefixSize;
  const size_t stream = static_cast<size_t>(rng.Range(kMinFileSize - kHeaderSize, 4096));
  FileParts head;
  std::copy_n(data + base, kHeaderSize, head.Header.begin());
  head.SetSize(DrawSize(rng, stream));
  std::copy_n(head.Header.begin(), kHeaderSize, data + base);
  return std::min(size, base + kHeaderSize + stream);
}

}  // namespace

size_t MutateFile(uint8_t* data, size_t size, size_t max_size, uint32_t seed, ByteMutator bytes) {
  Rng rng(seed);
  // Large files mostly become small ones, so that the time goes to many
  // small runs; the rest keep their layout at the far blocks.
  if (size > kLargeFile && (MagicAt({data, size}, 0) || MagicAt({data, size}, kPrefixSize)) &&
      !rng.OneIn(16)) {
    return Shrink(data, size, rng);
  }
  if (max_size < kMinFileSize || rng.OneIn(4)) return bytes(data, size, max_size);

  FileParts file;
  if (!Split({data, size}, file)) {
    // Not a Vortanix file: a header in front of its bytes, or a new stream.
    file = FreshFile(rng);
    if (rng.OneIn(2)) {
      const size_t keep = std::min<size_t>(size, max_size - file.Prefix.size() - kHeaderSize);
      file.Stream.assign(data, data + keep);
    } else {
      FileMutation(file, rng, max_size).Generate();
    }
    return Emit(file, data, max_size, rng);
  }

  FileMutation mutation(file, rng, max_size);
  switch (rng.Pick(std::array<uint32_t, 9>{12, 8, 3, 3, 26, 10, 8, 8, 8})) {
    case 0:
      mutation.HeaderSize();
      break;
    case 1:
      mutation.HeaderWidths();
      break;
    case 2:
      mutation.HeaderBytes();
      break;
    case 3:
      mutation.Prefix();
      break;
    case 4:
      mutation.EditTokens();
      break;
    case 5:
      mutation.Generate();
      break;
    case 6:
      mutation.Append();
      break;
    case 7:
      mutation.Cut();
      break;
    default:
      mutation.BlockEdge();
      break;
  }
  return Emit(file, data, max_size, rng);
}

size_t CrossOverFiles(std::span<const uint8_t> first, std::span<const uint8_t> second, uint8_t* out,
                      size_t max_out, uint32_t seed, ByteMutator bytes) {
  Rng rng(seed);
  FileParts a;
  FileParts b;
  if (!Split(first, a) || !Split(second, b)) {
    // Bytes of one up to some point, then bytes of the other from some point.
    const size_t head = static_cast<size_t>(rng.Below(first.size() + 1));
    const size_t from = static_cast<size_t>(rng.Below(second.size() + 1));
    size_t size = std::min(head, max_out);
    if (size > 0) std::memcpy(out, first.data(), size);
    const size_t tail = std::min(second.size() - from, max_out - size);
    if (tail > 0) std::memcpy(out + size, second.data() + from, tail);
    size += tail;
    return bytes(out, size, max_out);
  }

  const Widths widths = WidthsOf(a);
  switch (rng.Below(3)) {
    case 0:  // a's header, b's stream
      a.Stream = b.Stream;
      break;
    case 1: {  // a's tokens up to one, b's from one on, at a's widths
      const TokenWalk head =
          Walk(StreamBits(a.Stream), 8 * uint64_t{a.Stream.size()}, widths, kWalkTokens);
      const TokenWalk tail =
          Walk(StreamBits(b.Stream), 8 * uint64_t{b.Stream.size()}, WidthsOf(b), kWalkTokens);
      const size_t keep = static_cast<size_t>(rng.Below(head.Tokens.size() + 1));
      const size_t from = static_cast<size_t>(rng.Below(tail.Tokens.size() + 1));
      StreamBits bits;
      uint64_t pos = 0;
      uint64_t produced = 0;
      auto put = [&](Token token) {
        token.First &= token.Literal ? 0xFF : FieldMax(widths.Distance);
        token.Second &= FieldMax(widths.Length);
        pos = WriteToken(bits, pos, token, widths);
        produced += Produces(token);
      };
      for (size_t i = 0; i < keep; ++i) put(head.Tokens[i]);
      for (size_t i = from; i < tail.Tokens.size(); ++i) put(tail.Tokens[i]);
      const uint64_t stream_bytes = std::min<uint64_t>((pos + 31) / 32 * 4, max_out);
      a.Stream = bits.ToBytes(stream_bytes);
      if (rng.OneIn(2)) a.SetSize(produced);
      break;
    }
    default: {  // a's stream bytes up to some point, b's from some point
      const size_t keep = static_cast<size_t>(rng.Below(a.Stream.size() + 1));
      const size_t from = static_cast<size_t>(rng.Below(b.Stream.size() + 1));
      a.Stream.resize(keep);
      a.Stream.insert(a.Stream.end(), b.Stream.begin() + static_cast<ptrdiff_t>(from),
                      b.Stream.end());
      break;
    }
  }
  // A large stream from either side mostly stays out of the result, as in
  // MutateFile: large runs are to be few.
  if (a.Stream.size() > kLargeFile && !rng.OneIn(16)) {
    a.Stream.resize(static_cast<size_t>(rng.Range(kMinFileSize, 1 << 16)));
  }
  return Emit(a, out, max_out, rng);
}

}  // namespace vortanix::fuzz
