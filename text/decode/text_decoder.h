// The decoding of a file's text into the code page 932 text the matcher
// reads, block by block, for a file in UTF-8, UTF-16 or EUC-JP. A line
// feed stays a line feed, the bytes of ASCII stay as they are, and what
// the encoding does not read becomes a byte that judges the text binary.
#ifndef KOTOSAGU_TEXT_DECODE_TEXT_DECODER_H_
#define KOTOSAGU_TEXT_DECODE_TEXT_DECODER_H_

#include <cstddef>
#include <cstdint>

#include "text/decode/decode_steps.h"
#include "text/encoding.h"

namespace kotosagu {

class TextDecoder {
 public:
  // The room a block of `size` bytes needs for its decoded text: no more
  // than three bytes for each byte read (two bytes of UTF-16 for a
  // character of its own form), with those held from the block before.
  static constexpr std::size_t RoomFor(std::size_t size) { return 3 * (size + kLongestCharacter); }

  TextDecoder();

  // Starts a file in `encoding`, which is neither kCp932 nor kAuto.
  void Start(Encoding encoding);

  // Decodes the `size` bytes at `in`, the next of the file, into `out`,
  // which has RoomFor(size) bytes, and returns how many it wrote. A
  // character that the block's end cuts is held for the next block.
  std::size_t Decode(const unsigned char* in, std::size_t size, unsigned char* out);
  // The same, writing in `ends` (RoomFor(size) of them), for each byte
  // written, where the character it belongs to ends: its bytes' end, from
  // `in` (before it, for a character completed of bytes held from blocks
  // before). The first character written starts held_size() bytes before
  // `in`.
  std::size_t Decode(const unsigned char* in, std::size_t size, unsigned char* out,
                     std::int32_t* ends);

  // The end of the file, or of the text before a hole: a character still
  // held is cut, and is written as kBinaryByte; what comes after is read as
  // after Start. Returns how many bytes it wrote at `out` (0 or 1).
  std::size_t Finish(unsigned char* out);

  // Whether a character is held, and how many of its bytes.
  bool holding() const { return held_size_ > 0; }
  int held_size() const { return held_size_; }

  // A step of the encoding (text/decode/decode_steps.h), and a run of them over
  // a block, which returns where the character the block's end cuts starts.
  using Step = int (*)(const unsigned char* p, const unsigned char* end, const std::uint16_t* table,
                       unsigned char*& out);
  using Run = const unsigned char* (*)(const unsigned char* p, const unsigned char* end,
                                       const std::uint16_t* table, unsigned char*& out);
  // A run that also writes, for each byte written at `out` from `out_start`
  // on, the end of its character from `in` (Decode's `ends`).
  using EndsRun = const unsigned char* (*)(const unsigned char* p, const unsigned char* end,
                                           const std::uint16_t* table, unsigned char*& out,
                                           const unsigned char* in, const unsigned char* out_start,
                                           std::int32_t* ends);

 private:
  template <bool kEnds>
  std::size_t DecodeBlock(const unsigned char* in, std::size_t size, unsigned char* out,
                          std::int32_t* ends);

  const std::uint16_t* const table_;
  Step step_ = nullptr;
  Run run_ = nullptr;
  EndsRun ends_run_ = nullptr;
  unsigned char held_[kLongestCharacter] = {};
  int held_size_ = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_DECODE_TEXT_DECODER_H_
