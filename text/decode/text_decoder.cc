#include "text/decode/text_decoder.h"

#include <cstddef>
#include <cstring>

#include "text/decode/ascii_runs.h"
#include "text/decode/cp932_unicode.h"
#include "text/utf8_step.h"

namespace kotosagu {
namespace {

// Decodes from `p` to `end` with `step` into `out`; returns where the
// character that `end` cuts starts, or `end`. Runs of ASCII are copied
// whole where the step keeps them as they are.
template <TextDecoder::Step step, bool ascii_runs>
const unsigned char* DecodeRun(const unsigned char* p, const unsigned char* end,
                               const std::uint16_t* table, unsigned char*& out) {
  while (p < end) {
    if (ascii_runs) {
      const unsigned char* high = FirstHighByte(p, end);
      std::memcpy(out, p, static_cast<std::size_t>(high - p));
      out += high - p;
      p = high;
      if (p == end) break;
    }
    int taken = step(p, end, table, out);
    if (taken == 0) return p;
    p += taken < 0 ? -taken : taken;
  }
  return end;
}

// DecodeRun, writing as well, for each byte written at `out` from
// `out_start` on, where its character ends, from `in`.
template <TextDecoder::Step step, bool ascii_runs>
const unsigned char* DecodeRunWithEnds(const unsigned char* p, const unsigned char* end,
                                       const std::uint16_t* table, unsigned char*& out,
                                       const unsigned char* in, const unsigned char* out_start,
                                       std::int32_t* ends) {
  while (p < end) {
    if (ascii_runs) {
      const unsigned char* high = FirstHighByte(p, end);
      const auto n = static_cast<std::size_t>(high - p);
      std::memcpy(out, p, n);
      std::int32_t* at = ends + (out - out_start);
      for (std::size_t i = 0; i < n; ++i) at[i] = static_cast<std::int32_t>(p + i + 1 - in);
      out += n;
      p = high;
      if (p == end) break;
    }
    unsigned char* const before = out;
    int taken = step(p, end, table, out);
    if (taken == 0) return p;
    p += taken < 0 ? -taken : taken;
    for (unsigned char* o = before; o < out; ++o) {
      ends[o - out_start] = static_cast<std::int32_t>(p - in);
    }
  }
  return end;
}

}  // namespace

TextDecoder::TextDecoder() : table_(Cp932FromUnicodeTable()) {}

void TextDecoder::Start(Encoding encoding) {
  held_size_ = 0;
  switch (encoding) {
    case Encoding::kUtf16Le:
      step_ = StepUtf16<false>;
      run_ = DecodeRun<StepUtf16<false>, false>;
      ends_run_ = DecodeRunWithEnds<StepUtf16<false>, false>;
      break;
    case Encoding::kUtf16Be:
      step_ = StepUtf16<true>;
      run_ = DecodeRun<StepUtf16<true>, false>;
      ends_run_ = DecodeRunWithEnds<StepUtf16<true>, false>;
      break;
    case Encoding::kEucJp:
      step_ = StepEucJp;
      run_ = DecodeRun<StepEucJp, true>;
      ends_run_ = DecodeRunWithEnds<StepEucJp, true>;
      break;
    default:
      step_ = StepUtf8;
      run_ = DecodeRun<StepUtf8, true>;
      ends_run_ = DecodeRunWithEnds<StepUtf8, true>;
      break;
  }
}

std::size_t TextDecoder::Decode(const unsigned char* in, std::size_t size, unsigned char* out) {
  return DecodeBlock<false>(in, size, out, nullptr);
}

std::size_t TextDecoder::Decode(const unsigned char* in, std::size_t size, unsigned char* out,
                                std::int32_t* ends) {
  return DecodeBlock<true>(in, size, out, ends);
}

template <bool kEnds>
std::size_t TextDecoder::DecodeBlock(const unsigned char* in, std::size_t size, unsigned char* out,
                                     std::int32_t* ends) {
  unsigned char* const start = out;
  const unsigned char* const end = in + size;
  // First the character held from the block before, completed from this one.
  const unsigned char* const begin = in;
  while (held_size_ > 0 && in < end) {
    held_[held_size_++] = *in++;
    unsigned char* const before = out;
    int taken = step_(held_, held_ + held_size_, table_, out);
    if (taken == 0) {
      if (held_size_ == kLongestCharacter) return static_cast<std::size_t>(out - start);
      continue;
    }
    if (taken < 0) taken = -taken;
    // What the character did not take is read again: the bytes of this
    // block go back to it, and those held from before it stay held. A lone
    // high surrogate of UTF-16 takes two of four bytes, where three of them
    // may have come from blocks before.
    int left = held_size_ - taken;
    int from_block = static_cast<int>(in - begin);
    if (kEnds) {
      for (unsigned char* o = before; o < out; ++o) ends[o - start] = from_block - left;
    }
    if (left <= from_block) {
      in -= left;
      held_size_ = 0;
    } else {
      held_size_ = left - from_block;
      std::memmove(held_, held_ + taken, static_cast<std::size_t>(held_size_));
      in = begin;
    }
  }
  if (held_size_ > 0) return static_cast<std::size_t>(out - start);
  const unsigned char* cut =
      kEnds ? ends_run_(in, end, table_, out, begin, start, ends) : run_(in, end, table_, out);
  held_size_ = static_cast<int>(end - cut);
  std::memcpy(held_, cut, static_cast<std::size_t>(held_size_));
  return static_cast<std::size_t>(out - start);
}

std::size_t TextDecoder::Finish(unsigned char* out) {
  if (held_size_ == 0) return 0;
  held_size_ = 0;
  *out = kBinaryByte;
  return 1;
}

}  // namespace kotosagu
