// Line feeds counted and binary bytes found in bulk, a chunk at a time, as
// the per-byte step would; for the skipper's implementation files, with
// internal linkage as they compile it for their own instruction sets.
#ifndef KOTOSAGU_TEXT_SKIP_LINE_COUNTS_H_
#define KOTOSAGU_TEXT_SKIP_LINE_COUNTS_H_

#include <cstddef>
#include <type_traits>

#include "text/byte_classes.h"
#include "text/fold.h"
#include "text/line_number.h"
#include "text/skip/chunk_masks.h"
#include "text/skip/cp932_skipper.h"
#include "text/skip/second_bytes.h"

namespace kotosagu {
namespace {

// Counts bits without the processor's instruction, which the baseline
// instruction set lacks.
inline int PortablePopcount(Mask64 x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  return static_cast<int>((((x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu) * 0x0101010101010101u) >> 56);
}

// The bytes from a chunk's start that `Masks::Get` reads: the chunk and the
// byte after it, or Masks::kGetReads where the masks read further.
template <typename Masks, typename = void>
struct GetReads : std::integral_constant<std::ptrdiff_t, Cp932Skipper::kChunk + 1> {};
template <typename Masks>
struct GetReads<Masks, std::void_t<decltype(Masks::kGetReads)>>
    : std::integral_constant<std::ptrdiff_t, Masks::kGetReads> {};

// Counts into `lines` the line feeds in [p, to) that are no second bytes,
// as the per-byte step would, given whether the byte at `p` is one; or sets
// `binary` where a byte there judges the text binary. Reads no further than
// `end`, with `masks.Get` giving each chunk's masks.
template <typename Masks>
void CountLines(const unsigned char* p, const unsigned char* to, const unsigned char* end,
                bool first_is_second, LineNumber& lines, bool& binary, const Masks& masks) {
  constexpr std::ptrdiff_t kChunk = Cp932Skipper::kChunk;
  bool second = first_is_second;
  for (; to - p >= kChunk && end - p >= GetReads<Masks>::value && !binary; p += kChunk) {
    ChunkMasks m = masks.template Get<true>(p);
    SecondBytes s = FindSecondBytes(m.leads, second);
    for (Mask64 b = m.binary & ~s.mask; b != 0; b &= b - 1) {
      binary |= JudgesBinary(p[__builtin_ctzll(b)]);
    }
    lines += masks.Popcount(m.line_feeds & ~s.mask);
    second = s.next;
  }
  for (; p < to && !binary; ++p) {
    if (second) {
      second = false;
    } else if (IsLeadByte(*p)) {
      second = true;
    } else if (*p == 0x0A) {
      ++lines;
    } else {
      binary = JudgesBinary(*p);
    }
  }
}

}  // namespace
}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_LINE_COUNTS_H_
