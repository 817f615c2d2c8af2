// How a file's own bytes show its encoding, where the search reads each
// file so (Encoding::kAuto), in this order:
//   1. a byte-order mark: EF BB BF is UTF-8, FF FE is UTF-16LE, FE FF is
//      UTF-16BE (the mark is not text);
//   2. otherwise, judged over the kJudgedWindow bytes from the first byte of
//      0x80 or more: valid UTF-8 is UTF-8;
//   3. otherwise valid EUC-JP that is not valid code page 932 is EUC-JP;
//   4. everything else is code page 932.
// The text before that first byte is ASCII, which reads the same in all of
// them, so a scan may go through it before the rule is settled.
#ifndef KOTOSAGU_TEXT_DECODE_ENCODING_RULE_H_
#define KOTOSAGU_TEXT_DECODE_ENCODING_RULE_H_

#include <cstddef>
#include <optional>

#include "text/encoding.h"

namespace kotosagu {

inline constexpr std::size_t kJudgedWindow = 64 * 1024;

// The encoding that a byte-order mark at the `start` of a file (`size`
// bytes of it, or all of a shorter file) names, with the mark's size in
// `mark_size`; kAuto and 0 where it starts with none.
Encoding MarkedEncoding(const unsigned char* start, std::size_t size, std::size_t* mark_size);

// The size of the mark of `encoding` at the `start` of a file, where the
// file has it: how many bytes to pass over in a file read in `encoding`.
std::size_t MarkSize(Encoding encoding, const unsigned char* start, std::size_t size);

// Whether all of the `size` bytes at `text` are valid in `encoding`
// (kUtf8, kEucJp or kCp932; code page 932 by its table, every byte a
// character it reads), a character cut by the end counting as valid where
// `cut_is_valid`.
bool ValidIn(Encoding encoding, const unsigned char* text, std::size_t size, bool cut_is_valid);

// Steps 2 to 4 over `window`, `size` bytes (at most kJudgedWindow) from the
// first byte of 0x80 or more in a file with no mark. A character cut by
// the window's end counts as valid where the file goes on after it
// (`file_goes_on`); where the file ends there, it is cut.
Encoding JudgeEncoding(const unsigned char* window, std::size_t size, bool file_goes_on);

// What the first `size` bytes of the window already settle: code page 932
// where they are valid neither as UTF-8 nor as EUC-JP, which no more of the
// window can change; nothing otherwise.
std::optional<Encoding> JudgeEncodingSoFar(const unsigned char* window, std::size_t size);

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_DECODE_ENCODING_RULE_H_
