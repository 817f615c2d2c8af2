#include "text/skip/utf8_skipper.h"

#include <algorithm>

#include "text/byte_classes.h"
#include "text/decoded_text.h"
#include "text/fold.h"
#include "text/skip/follow_unit.h"
#include "text/utf8_step.h"

namespace kotosagu {
namespace {

// The unit that the decoded text `bytes` (one character, `size` bytes)
// forms, as the pattern holds it: one byte, two, or none (size 0) for a
// character that forms no unit.
struct Unit {
  unsigned char bytes[2] = {};
  int size = 0;
};

Unit UnitOf(const unsigned char* bytes, std::ptrdiff_t size) {
  Unit unit;
  if (size == 1) {
    if (byte_classes[bytes[0]] == ByteClass::kUnit) {
      unit.bytes[0] = static_cast<unsigned char>(ToLowerCode(bytes[0]));
      unit.size = 1;
    }
  } else if (size == 2) {
    auto code = static_cast<CharCode>(bytes[0] << 8 | bytes[1]);
    CharCode half = ToSingleByte(code);
    if (half == code) {
      unit.bytes[0] = bytes[0];
      unit.bytes[1] = bytes[1];
      unit.size = 2;
    } else if (half != 0x20) {
      unit.bytes[0] = static_cast<unsigned char>(ToLowerCode(half));
      unit.size = 1;
    }
  } else if (size == static_cast<std::ptrdiff_t>(kOwnCharacterSize)) {
    unit.bytes[0] = bytes[0];
    unit.bytes[1] = bytes[1];
    unit.size = 2;
  }
  return unit;
}

// The UTF-8 bytes of `cp`, at `out`; returns how many.
int Utf8Of(char32_t cp, unsigned char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
    out[1] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | cp >> 18);
  out[1] = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  return 4;
}

void AddSpelling(char32_t cp, Utf8Spellings& spellings) {
  unsigned char bytes[4];
  int size = Utf8Of(cp, bytes);
  if (size == 1) {
    auto* end = spellings.singles + spellings.single_count;
    if (std::find(spellings.singles, end, bytes[0]) != end) return;
    if (spellings.single_count == Utf8Spellings::kMaxSingles) {
      spellings.fit = false;
      return;
    }
    spellings.singles[spellings.single_count++] = bytes[0];
    return;
  }
  const unsigned char a = bytes[size - 2], b = bytes[size - 1];
  for (int i = 0; i < spellings.pair_count; ++i) {
    if (spellings.pairs[i][0] == a && spellings.pairs[i][1] == b) return;
  }
  if (spellings.pair_count == Utf8Spellings::kMaxPairs) {
    spellings.fit = false;
    return;
  }
  spellings.pairs[spellings.pair_count][0] = a;
  spellings.pairs[spellings.pair_count][1] = b;
  ++spellings.pair_count;
}

// Whether the character whose code page 932 form is `form` (`size` bytes)
// and whose unit is `unit` (UnitOf) may go on with `pattern` (`pattern_size`
// bytes, a NUL after them) where a match stands at `pos`, as
// Utf8Skipper::PassOver follows it: where it judges the text binary, forms
// no unit, or the pattern holds its unit there. (A character of its own is
// looked at by its first unit alone, which lets more through.)
bool UnitMayGoOn(const Unit& unit, const unsigned char* form, std::ptrdiff_t size,
                 const unsigned char* pattern, std::size_t pattern_size, std::size_t pos) {
  if (size == 1 && JudgesBinary(form[0])) return true;
  if (unit.size == 0) return true;
  if (unit.size == 1) return pattern[pos] == unit.bytes[0];
  return pos + 2 <= pattern_size && pattern[pos] == unit.bytes[0] &&
         pattern[pos + 1] == unit.bytes[1];
}

}  // namespace

Utf8Spellings FindUtf8Spellings(std::string_view pattern, const std::uint16_t* table) {
  Utf8Spellings spellings;
  const auto* p = reinterpret_cast<const unsigned char*>(pattern.data());
  Unit first;
  if (!pattern.empty()) {
    if (!IsLeadByte(p[0])) {
      first.bytes[0] = p[0];
      first.size = 1;
    } else if (pattern.size() >= 2) {
      first.bytes[0] = p[0];
      first.bytes[1] = p[1];
      first.size = 2;
    }
  }
  if (first.size == 0) return spellings;
  spellings.common_singles =
      first.size == 1 &&
      std::string_view("etaoinshrdlcu").find(static_cast<char>(p[0])) != std::string_view::npos;
  if (pattern.size() > static_cast<std::size_t>(first.size)) {
    spellings.any_follows = false;
    unsigned char second = p[first.size];
    if (IsPrintableAscii(second) && !IsLeadByte(second)) {
      spellings.follows[spellings.follow_count++] = second;
      if (second >= 'a' && second <= 'z') {
        spellings.follows[spellings.follow_count++] = static_cast<unsigned char>(second - 0x20);
      }
      const bool second_is_first = first.size == 1 && first.bytes[0] == second;
      if (!second_is_first && pattern.size() > first.size + 1u) {
        spellings.any_follows_after = false;
        unsigned char third = p[first.size + 1];
        if (IsPrintableAscii(third) && !IsLeadByte(third)) {
          spellings.follows_after[spellings.follow_after_count++] = third;
          if (third >= 'a' && third <= 'z') {
            spellings.follows_after[spellings.follow_after_count++] =
                static_cast<unsigned char>(third - 0x20);
          }
        }
      }
    }
  }
  if (first.size == 2 && first.bytes[0] == kOwnFirstLead && pattern.size() >= kOwnCharacterSize) {
    // A character of its own: the one code point its form holds.
    char32_t cp = static_cast<char32_t>((p[1] & 0x7F) << 14 | (p[3] & 0x7F) << 7 | (p[5] & 0x7F));
    AddSpelling(cp, spellings);
    return spellings;
  }
  // After any spelling of the first unit, a match stands past it.
  const auto first_size = static_cast<std::size_t>(first.size);
  spellings.any_goes_on3 = pattern.size() == first_size;
  auto goes_on3 = [&spellings](char32_t cp) {
    spellings.goes_on3[cp >> 6 & 0x3F] |= std::uint64_t{1} << (cp & 0x3F);
  };
  unsigned char decoded[kOwnCharacterSize];
  for (char32_t cp = 0; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    unsigned char* end = WriteDecoded(cp, table, decoded);
    Unit unit = UnitOf(decoded, end - decoded);
    if (cp >= 0x800 && !spellings.any_goes_on3 &&
        UnitMayGoOn(unit, decoded, end - decoded, p, pattern.size(), first_size)) {
      goes_on3(cp);
    }
    if (end - decoded > 2) continue;  // a character of its own, past the first plane's own
    if (unit.size == first.size && unit.bytes[0] == first.bytes[0] &&
        (unit.size == 1 || unit.bytes[1] == first.bytes[1])) {
      AddSpelling(cp, spellings);
    }
  }
  return spellings;
}

void MakeBanks(Utf8Spellings& spellings) {
  spellings.bank_count = (spellings.pair_count + 7) / 8;
  for (int i = 0; i < spellings.pair_count; ++i) {
    auto bit = static_cast<unsigned char>(1 << (i % 8));
    auto& bank = spellings.banks[i / 8];
    const unsigned char first = spellings.pairs[i][0], last = spellings.pairs[i][1];
    for (int lane = 0; lane < 64; lane += 16) {
      bank[0][lane + (first & 0x0F)] |= bit;
      bank[1][lane + (first >> 4)] |= bit;
      bank[2][lane + (last & 0x0F)] |= bit;
      bank[3][lane + (last >> 4)] |= bit;
    }
  }
}

Utf8Skipper::Utf8Skipper(std::string_view pattern, SkipMethod method, const std::uint16_t* table)
    : pattern_(pattern), table_(table), spellings_(FindUtf8Spellings(pattern, table)) {
  MakeBanks(spellings_);
  if (pattern.empty() || !spellings_.fit) return;
  void* storage = const_cast<void*>(this->storage());
  // The UTF-8 walks have no use for byte permutes: the 64-byte one stands
  // for both methods of that width.
  if (method == SkipMethod::kBest || method == SkipMethod::kAvx512 ||
      method == SkipMethod::kAvx512Vbmi) {
    walk_ = MakeUtf8Avx512Walk(spellings_, storage);
    walk_chunk_ = 64;
  }
  if (walk_ == nullptr && method != SkipMethod::kNone && method != SkipMethod::kPortable &&
      method != SkipMethod::kSse2) {
    walk_ = MakeUtf8Avx2Walk(spellings_, storage);
    walk_chunk_ = 32;
  }
}

const unsigned char* Utf8Skipper::PassOver(const unsigned char* at, const unsigned char* limit,
                                           bool binary) const {
  const auto* pattern = reinterpret_cast<const unsigned char*>(pattern_.data());
  const std::size_t size = pattern_.size();
  std::size_t pos = 0;
  for (const unsigned char* p = at; p < limit;) {
    unsigned char form[kOwnCharacterSize];
    unsigned char* form_end = form;
    int taken = StepUtf8(p, limit, table_, form_end);
    if (taken == 0) return at;
    const bool pair = form_end - form >= 2;
    if (!pair && JudgesBinary(form[0])) {
      // Once the text is judged binary, what would judge it so again, bytes
      // that are not valid among them, takes no part, as in the matcher.
      if (!binary) return at;
      p += taken < 0 ? -taken : taken;
      continue;
    }
    // Before this character the matcher stood at `pos`; where it stood at
    // the start, a character that does not go on leaves it there.
    const std::size_t before = pos;
    for (const unsigned char* unit = form; unit < form_end; unit += pair ? 2 : 1) {
      if (FollowUnit(pattern, size, pos, unit, pair)) continue;
      if (unit != form) return at;
      return before == 0 ? p + taken : p;
    }
    if (pos == size) return at;
    p += taken;
  }
  return at;
}

}  // namespace kotosagu
