#include "text/start_skipper.h"

#include "text/fold.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kotosagu {
namespace {

// Bytes that may judge the text binary, taken a little wide so that a
// vector compare finds them cheaply: the control bytes other than tab, line
// feed and carriage return, and 0x7F, 0x80, 0xA0 and 0xFD to 0xFF.
constexpr bool MayBeBinary(unsigned char b) {
  return (b <= 0x1F && b != 0x09 && b != 0x0A && b != 0x0D) || b == 0x7F || b == 0x80 ||
         b == 0xA0 || b >= 0xFD;
}

// What one chunk's masks (bit i for byte i) mean for the walk through it.
// Returns false when the chunk needs the per-byte step; otherwise counts its
// line feeds and carries `pending` across it.
template <bool kBinaryChecks>
inline bool PassChunk(unsigned stop, unsigned line_feeds, unsigned leads, std::int64_t& line_no,
                      bool& pending) {
  if (kBinaryChecks) {
    // A line feed is a second byte only right after a lead byte (or, for the
    // first byte, when a lead byte waits from before the chunk).
    unsigned after_lead = ((leads << 1) | (pending ? 1u : 0u)) & 0xFFFF;
    if (stop != 0 || (line_feeds & after_lead) != 0) return false;
    line_no += __builtin_popcount(line_feeds);
  } else if (stop != 0) {
    return false;
  }
  // A run of lead-class bytes that follows any other byte starts with a
  // lead byte and alternates from there; so the run that ends the chunk
  // tells whether its last byte waits for a second byte. A chunk made only
  // of lead-class bytes keeps the state it started with.
  unsigned others = ~leads & 0xFFFF;
  if (others != 0) {
    int run = 15 - (31 - __builtin_clz(others));
    pending = (run & 1) != 0;
  }
  return true;
}

}  // namespace

StartSkipper::StartSkipper(std::string_view pattern, SkipMethod method) : method_(method) {
  if (pattern.empty()) {
    method_ = SkipMethod::kNone;
    return;
  }
  auto first = static_cast<unsigned char>(pattern[0]);
  if (IsLeadByte(first)) {
    // A double-byte unit has no other spelling. (A lone lead byte at the end
    // of the pattern never matches, and its empty set stops nowhere.)
    if (pattern.size() >= 2) {
      pairs_.push_back({first, {static_cast<unsigned char>(pattern[1])}});
      is_pair_.set(first << 8 | static_cast<unsigned char>(pattern[1]));
    }
  } else {
    for (unsigned b = 0; b < 256; ++b) {
      auto c = static_cast<unsigned char>(b);
      bool unit = (IsPrintableAscii(c) || IsHalfWidthKana(c)) && !IsHalfWidthSoundMark(c);
      if (unit && ToLowerCode(c) == first) {
        singles_.push_back(c);
        is_single_.set(c);
      }
    }
    for (unsigned code = 0x8100; code < 0x10000; ++code) {
      auto lead = static_cast<unsigned char>(code >> 8);
      if (!IsLeadByte(lead)) continue;
      CharCode half = ToSingleByte(static_cast<CharCode>(code));
      if (half == code || ToLowerCode(half) != first) continue;
      if (pairs_.empty() || pairs_.back().lead != lead) pairs_.push_back({lead, {}});
      pairs_.back().seconds.push_back(static_cast<unsigned char>(code));
      is_pair_.set(code);
    }
  }
#if !defined(__SSE2__)
  if (method_ == SkipMethod::kVector) method_ = SkipMethod::kPortable;
#endif
}

const unsigned char* StartSkipper::Skip(const unsigned char* p, const unsigned char* end,
                                        std::int64_t& line_no, bool& pending) const {
  pending = false;
  switch (method_) {
    case SkipMethod::kNone:
      return p;
    case SkipMethod::kPortable:
      return line_no != 0 ? SkipPortable<true>(p, end, line_no, pending)
                          : SkipPortable<false>(p, end, line_no, pending);
    case SkipMethod::kVector:
      return line_no != 0 ? SkipVector<true>(p, end, line_no, pending)
                          : SkipVector<false>(p, end, line_no, pending);
  }
  return p;
}

template <bool kBinaryChecks>
const unsigned char* StartSkipper::SkipPortable(const unsigned char* p, const unsigned char* end,
                                                std::int64_t& line_no, bool& pending) const {
  for (; end - p > static_cast<std::ptrdiff_t>(kChunk); p += kChunk) {
    unsigned stop = 0, line_feeds = 0, leads = 0;
    for (unsigned i = 0; i < kChunk; ++i) {
      unsigned char b = p[i];
      bool candidate = is_single_[b] || is_pair_[b << 8 | p[i + 1]];
      if (candidate || (kBinaryChecks && MayBeBinary(b))) stop |= 1u << i;
      if (b == 0x0A) line_feeds |= 1u << i;
      if (IsLeadByte(b)) leads |= 1u << i;
    }
    bool next_pending = pending;
    std::int64_t next_line = line_no;
    if (!PassChunk<kBinaryChecks>(stop, line_feeds, leads, next_line, next_pending)) break;
    pending = next_pending;
    line_no = next_line;
  }
  return p;
}

#if defined(__SSE2__)

template <bool kBinaryChecks>
const unsigned char* StartSkipper::SkipVector(const unsigned char* p, const unsigned char* end,
                                              std::int64_t& line_no, bool& pending) const {
  // The spellings of the first unit: at most two single bytes (a letter in
  // both cases) and a few double-byte characters under one or two leads.
  __m128i single[2] = {_mm_set1_epi8(static_cast<char>(singles_.empty() ? 0 : singles_[0])),
                       _mm_set1_epi8(static_cast<char>(singles_.empty() ? 0 : singles_.back()))};
  const bool has_single = !singles_.empty();
  const auto lf = _mm_set1_epi8(0x0A);
  const auto x1f = _mm_set1_epi8(0x1F), xfd = _mm_set1_epi8(static_cast<char>(0xFD));
  const auto tab = _mm_set1_epi8(0x09), cr = _mm_set1_epi8(0x0D);
  const auto x7f = _mm_set1_epi8(0x7F), x80 = _mm_set1_epi8(static_cast<char>(0x80));
  const auto xa0 = _mm_set1_epi8(static_cast<char>(0xA0));
  const auto x81 = _mm_set1_epi8(static_cast<char>(0x81)), x9f = _mm_set1_epi8(static_cast<char>(0x9F));
  const auto xe0 = _mm_set1_epi8(static_cast<char>(0xE0)), xfc = _mm_set1_epi8(static_cast<char>(0xFC));

  for (; end - p > static_cast<std::ptrdiff_t>(kChunk); p += kChunk) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i stop = _mm_setzero_si128();
    if (has_single) {
      stop = _mm_or_si128(_mm_cmpeq_epi8(v, single[0]), _mm_cmpeq_epi8(v, single[1]));
    }
    if (!pairs_.empty()) {
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
      for (const LeadGroup& group : pairs_) {
        __m128i seconds = _mm_setzero_si128();
        for (unsigned char s : group.seconds) {
          seconds = _mm_or_si128(seconds, _mm_cmpeq_epi8(next, _mm_set1_epi8(static_cast<char>(s))));
        }
        __m128i lead = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(group.lead)));
        stop = _mm_or_si128(stop, _mm_and_si128(lead, seconds));
      }
    }
    unsigned line_feeds = 0;
    if (kBinaryChecks) {
      __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, x1f), v);
      __m128i allowed = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, cr)),
                                     _mm_cmpeq_epi8(v, lf));
      __m128i high = _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, xfd), v),
                                  _mm_or_si128(_mm_cmpeq_epi8(v, x7f),
                                               _mm_or_si128(_mm_cmpeq_epi8(v, x80),
                                                            _mm_cmpeq_epi8(v, xa0))));
      stop = _mm_or_si128(stop, _mm_or_si128(_mm_andnot_si128(allowed, control), high));
      line_feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    }
    __m128i low_leads = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, x81), v),
                                      _mm_cmpeq_epi8(_mm_min_epu8(v, x9f), v));
    __m128i high_leads = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, xe0), v),
                                       _mm_cmpeq_epi8(_mm_min_epu8(v, xfc), v));
    auto leads = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low_leads, high_leads)));
    auto stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    bool next_pending = pending;
    std::int64_t next_line = line_no;
    if (!PassChunk<kBinaryChecks>(stops, line_feeds, leads, next_line, next_pending)) break;
    pending = next_pending;
    line_no = next_line;
  }
  return p;
}

#else

template <bool kBinaryChecks>
const unsigned char* StartSkipper::SkipVector(const unsigned char* p, const unsigned char* end,
                                              std::int64_t& line_no, bool& pending) const {
  return SkipPortable<kBinaryChecks>(p, end, line_no, pending);
}

#endif

}  // namespace kotosagu
