// Checks the decoding of other encodings into code page 932 text:
//   - in each of UTF-8, UTF-16LE, UTF-16BE and EUC-JP, the input decoded in
//     blocks cut at sizes taken from the input gives what it gives whole,
//     each block within TextDecoder::RoomFor, and the text is well formed:
//     code page 932 characters, kBinaryByte, and own forms of characters
//     code page 932 cannot write;
//   - MarkedEncoding and JudgeEncoding name one of the encodings they may;
//   - the input read as code page 932, kept to the characters that go to
//     Unicode and back to the same code, written in UTF-8, UTF-16 and
//     (where it has them) EUC-JP by the plain encoders here, decodes back
//     to the same code page 932 bytes;
//   - the UTF-8 skip (Utf8Feed) finds what the whole text decoded gives;
//   - the empty pattern matches decoded text at every character, a
//     character of its own once, as it matches the same text with each own
//     form written as a character code page 932 has.
// Every block is a heap copy of exactly its size, and every output room of
// exactly RoomFor, so that the sanitizer sees any read or write outside it.
//
// Input: one flags byte, whose low three bits are K, the number of cut
// sizes, and whose bit 3 tells JudgeEncoding that the file goes on after
// the window; the K cut sizes, one byte each, taken in turn (K = 0: byte
// by byte; a size of 0 is an empty block before a block of one byte); then
// the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/decode/code_tables.h"
#include "text/decode/cp932_unicode.h"
#include "text/decode/encoding_rule.h"
#include "text/decode/text_decoder.h"
#include "text/decoded_text.h"
#include "text/encoding.h"
#include "text/feed/compiled_pattern.h"
#include "text/feed/utf8_feed.h"
#include "text/fold.h"
#include "text/own_characters.h"
#include "text/skip/cp932_feed.h"
#include "text/stream_matcher.h"

namespace kotosagu {
namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "decoder_fuzzer: %s\n", what);
  std::abort();
}

std::unique_ptr<unsigned char[]> ExactCopy(const unsigned char* data, std::size_t size) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  return copy;
}

std::string Decode(Encoding encoding, const std::string& text, const std::vector<std::size_t>& cuts,
                   bool whole) {
  TextDecoder decoder;
  decoder.Start(encoding);
  std::string out;
  std::size_t at = 0, next = 0;
  while (at < text.size()) {
    std::size_t size = text.size() - at;
    if (!whole) {
      std::size_t cut = cuts.empty() ? 1 : cuts[next++ % cuts.size()];
      // A cut size of 0 is a block of no bytes, then one of a byte.
      if (cut == 0) {
        unsigned char none[TextDecoder::RoomFor(0)];
        Check(decoder.Decode(none, 0, none) == 0, "an empty block decodes");
        cut = 1;
      }
      if (cut < size) size = cut;
    }
    auto block = ExactCopy(reinterpret_cast<const unsigned char*>(text.data()) + at, size);
    std::size_t room = TextDecoder::RoomFor(size);
    std::unique_ptr<unsigned char[]> decoded(new unsigned char[room]);
    std::size_t n = decoder.Decode(block.get(), size, decoded.get());
    Check(n <= room, "more decoded than RoomFor");
    out.append(reinterpret_cast<const char*>(decoded.get()), n);
    at += size;
  }
  unsigned char last[1];
  std::size_t n = decoder.Finish(last);
  Check(n <= 1, "Finish wrote more than a byte");
  out.append(reinterpret_cast<const char*>(last), n);
  Check(!decoder.holding(), "held after Finish");
  return out;
}

// Decoded text: each character code page 932 reads, or the own form of one
// it cannot write.
void CheckWellFormed(const std::string& text) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    unsigned char b = at(i);
    if (b == kOwnFirstLead) {
      Check(i + kOwnCharacterSize <= text.size(), "own form cut");
      Check(at(i + 2) == kOwnNextLead && at(i + 4) == kOwnNextLead, "own form leads");
      Check((at(i + 1) & at(i + 3) & at(i + 5) & 0x80) != 0, "own form seconds");
      char32_t cp = static_cast<char32_t>((at(i + 1) & 0x7F) << 14 | (at(i + 3) & 0x7F) << 7 |
                                          (at(i + 5) & 0x7F));
      Check(cp >= 0xA0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF), "own form code point");
      Check(Cp932FromUnicode(cp) == kNoCp932 && cp != 0x3099 && cp != 0x309A,
            "own form of a character code page 932 writes");
      i += kOwnCharacterSize;
    } else if (IsLeadByte(b)) {
      Check(i + 1 < text.size(), "double-byte character cut");
      Check(UnicodeFromCp932(static_cast<CharCode>(b << 8 | at(i + 1))) != kNoCodePoint,
            "a double-byte code that reads as nothing");
      i += 2;
    } else {
      Check(UnicodeFromCp932(b) != kNoCodePoint, "a byte that reads as nothing");
      ++i;
    }
  }
}

// `decoded` text (well formed) with each own form written as 亜.
std::string OwnFormsAsKanji(const std::string& decoded) {
  std::string out;
  for (std::size_t i = 0; i < decoded.size();) {
    auto b = static_cast<unsigned char>(decoded[i]);
    std::size_t size = b == kOwnFirstLead ? kOwnCharacterSize : IsLeadByte(b) ? 2 : 1;
    out += b == kOwnFirstLead ? std::string("\x88\x9F") : decoded.substr(i, size);
    i += size;
  }
  return out;
}

// The lines of the empty pattern's matches in `text`, as "line " each, read
// as decoded where `decoded`, else as code page 932 as it stands.
std::string EmptyPatternMatches(const std::string& text, bool decoded) {
  static const CompiledPattern empty("");
  StreamMatcher matcher(empty.bytes());
  if (decoded) matcher.ReadDecodedText();
  LineNumber line_no = 1;
  std::string events;
  FeedCp932Block(matcher, empty.cp932_skipper(),
                 reinterpret_cast<const unsigned char*>(text.data()), text.size(), line_no,
                 [&](LineNumber line) {
                   events += std::to_string(line) + " ";
                   return true;
                 });
  return events;
}

void PutUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void PutUtf16(char32_t cp, bool big_endian, std::string& out) {
  auto unit = [&](unsigned u) {
    char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  };
  if (cp < 0x10000) {
    unit(cp);
  } else {
    unit(0xD800 + ((cp - 0x10000) >> 10));
    unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
}

// The JIS X 0212 codes of the characters it has, as index of
// euc_jp_jis0212_table.
const std::unordered_map<char32_t, int>& Jis0212Codes() {
  static const auto* codes = [] {
    auto* map = new std::unordered_map<char32_t, int>;
    for (int i = 0; i < kJisCodes; ++i) {
      if (euc_jp_jis0212_table[i] != 0) map->emplace(euc_jp_jis0212_table[i], i);
    }
    return map;
  }();
  return *codes;
}

// Writes the code page 932 character `code` (of code point `cp`) in EUC-JP
// where it has it: ASCII; half-width kana after 0x8E; a Shift-JIS code of
// JIS X 0208 by the inverse of its arithmetic; else a JIS X 0212 character.
bool PutEucJp(CharCode code, char32_t cp, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
    return true;
  }
  if (code >= 0xA1 && code <= 0xDF) {
    out += '\x8E';
    out += static_cast<char>(code);
    return true;
  }
  if (code >= 0x100) {
    unsigned lead = code >> 8, second = code & 0xFF;
    unsigned row = (lead <= 0x9F ? lead - 0x70 : lead - 0xB0) * 2;  // the even row of the pair
    unsigned cell;
    if (second >= 0x9F) {
      cell = second - 0x7E;
    } else {
      --row;
      cell = second - (second >= 0x80 ? 0x20 : 0x1F);
    }
    if (row >= 0x21 && row <= 0x7E && cell >= 0x21 && cell <= 0x7E && second != 0x7F) {
      int index = JisIndex(row + 0x80, cell + 0x80);
      if ((euc_jp_jis0208_bits[index >> 3] >> (index & 7) & 1) != 0) {
        out += static_cast<char>(row + 0x80);
        out += static_cast<char>(cell + 0x80);
        return true;
      }
    }
  }
  auto found = Jis0212Codes().find(cp);
  if (found == Jis0212Codes().end()) return false;
  out += '\x8F';
  out += static_cast<char>(0xA1 + found->second / 94);
  out += static_cast<char>(0xA1 + found->second % 94);
  return true;
}

// The matches of the pattern for `search` (made once a search) in the UTF-8
// `text`, as "line " each: by Utf8Feed, the text cut into blocks as Decode
// cuts it, where `skipping`; else by the whole text decoded and fed to a
// matcher that skips nothing.
std::string Utf8Matches(const std::string& search, const std::string& text,
                        const std::vector<std::size_t>& cuts, bool skipping) {
  static std::unordered_map<std::string, std::unique_ptr<CompiledPattern>> patterns[2];
  auto& pattern = patterns[skipping][search];
  if (!pattern) {
    pattern.reset(new CompiledPattern(search, Encoding::kUtf8, SearchSource::kRaw,
                                      skipping ? SkipMethod::kBest : SkipMethod::kNone));
  }
  StreamMatcher matcher(pattern->bytes());
  matcher.ReadDecodedText();
  LineNumber line_no = 1;
  std::string events;
  auto report = [&](LineNumber line) {
    events += std::to_string(line) + " ";
    return line != 0;
  };
  if (!skipping) {
    std::string decoded = Decode(Encoding::kUtf8, text, cuts, true);
    FeedCp932Block(matcher, pattern->cp932_skipper(),
                   reinterpret_cast<const unsigned char*>(decoded.data()), decoded.size(), line_no,
                   report);
    return events + "end:" + std::to_string(line_no);
  }
  Utf8Feed feed(pattern->utf8_skipper());
  feed.Start();
  bool going = true;
  std::size_t at = 0, next = 0;
  while (going && at < text.size()) {
    std::size_t size = text.size() - at;
    std::size_t cut = cuts.empty() ? 1 : cuts[next++ % cuts.size()];
    if (cut != 0 && cut < size) size = cut;
    auto block = ExactCopy(reinterpret_cast<const unsigned char*>(text.data()) + at, size);
    going = feed.Feed(matcher, block.get(), size, line_no, report);
    at += size;
  }
  if (going) feed.Finish(matcher, line_no, report);
  return events + "end:" + std::to_string(line_no);
}

}  // namespace
}  // namespace kotosagu

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kotosagu;
  if (size < 1) return 0;
  unsigned flags = data[0];
  std::size_t cut_count = flags & 7;
  bool file_goes_on = (flags & 8) != 0;
  std::size_t at = 1;
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < cut_count && at < size; ++i) cuts.push_back(data[at++]);
  std::string text(reinterpret_cast<const char*>(data + at), size - at);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());

  const Encoding decoded[] = {Encoding::kUtf8, Encoding::kUtf16Le, Encoding::kUtf16Be,
                              Encoding::kEucJp};
  for (Encoding encoding : decoded) {
    std::string whole = Decode(encoding, text, cuts, true);
    Check(Decode(encoding, text, cuts, false) == whole, "blocks decode apart from the whole");
    CheckWellFormed(whole);
    Check(EmptyPatternMatches(whole, true) == EmptyPatternMatches(OwnFormsAsKanji(whole), false),
          "the empty pattern matches a character of its own other than once");
  }

  std::size_t mark_size = 99;
  Encoding marked = MarkedEncoding(bytes, text.size(), &mark_size);
  Check(marked == Encoding::kAuto ? mark_size == 0
                                  : (marked == Encoding::kUtf8 || marked == Encoding::kUtf16Le ||
                                     marked == Encoding::kUtf16Be) &&
                                        mark_size > 0 && mark_size <= text.size() &&
                                        MarkSize(marked, bytes, text.size()) == mark_size,
        "a mark");
  std::size_t window = text.size() < kJudgedWindow ? text.size() : kJudgedWindow;
  Encoding judged = JudgeEncoding(bytes, window, file_goes_on);
  Check(judged == Encoding::kUtf8 || judged == Encoding::kEucJp || judged == Encoding::kCp932,
        "judged as no encoding");

  // The UTF-8 skip gives what the decoded text gives, for a search of the
  // text's first character and one of a letter, on the text and on its
  // characters written in UTF-8.
  auto check_utf8 = [&](const std::string& utf8_text, const std::string& search) {
    Check(Utf8Matches(search, utf8_text, cuts, true) == Utf8Matches(search, utf8_text, cuts, false),
          "the UTF-8 skip finds what the decoded text does not");
  };
  check_utf8(text, "e");

  // The code page 932 characters that go to Unicode and back as they were.
  std::string kept, kept_in_euc, utf8, utf16le, utf16be, euc;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    bool pair = IsLeadByte(b) && i + 1 < text.size();
    CharCode code = pair ? static_cast<CharCode>(b << 8 | bytes[i + 1]) : b;
    std::size_t length = pair ? 2 : 1;
    char32_t cp = UnicodeFromCp932(code);
    if (cp != kNoCodePoint && Cp932FromUnicode(cp) == code) {
      std::string as_is = text.substr(i, length);
      kept += as_is;
      PutUtf8(cp, utf8);
      PutUtf16(cp, false, utf16le);
      PutUtf16(cp, true, utf16be);
      if (PutEucJp(code, cp, euc)) kept_in_euc += as_is;
    }
    i += length;
  }
  Check(ValidIn(Encoding::kCp932, reinterpret_cast<const unsigned char*>(kept.data()), kept.size(),
                false),
        "kept text not valid code page 932");
  Check(Decode(Encoding::kUtf8, utf8, cuts, false) == kept, "UTF-8 does not decode back");
  Check(Decode(Encoding::kUtf16Le, utf16le, cuts, false) == kept, "UTF-16LE does not decode back");
  Check(Decode(Encoding::kUtf16Be, utf16be, cuts, false) == kept, "UTF-16BE does not decode back");
  Check(Decode(Encoding::kEucJp, euc, cuts, false) == kept_in_euc, "EUC-JP does not decode back");
  check_utf8(utf8, "e");
  if (!kept.empty()) check_utf8(utf8, kept.substr(0, IsLeadByte(kept[0]) ? 2 : 1));
  const auto* utf8_bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  Check(ValidIn(Encoding::kUtf8, utf8_bytes, utf8.size(), false), "UTF-8 not valid");
  window = utf8.size() < kJudgedWindow ? utf8.size() : kJudgedWindow;
  Check(JudgeEncoding(utf8_bytes, window, utf8.size() > window) == Encoding::kUtf8,
        "UTF-8 not judged UTF-8");
  Check(ValidIn(Encoding::kEucJp, reinterpret_cast<const unsigned char*>(euc.data()), euc.size(),
                false),
        "EUC-JP not valid");
  return 0;
}
