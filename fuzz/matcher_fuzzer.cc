// Compiles a search string and feeds file bytes to the stream matcher a
// block at a time (FeedCp932Block), with every skipping method and with
// block cuts taken from the input, and checks it against the plain
// per-byte loop: the same matches on the same lines, the same final line
// (so the same binary judgement) and the same matcher state. Every buffer
// is a heap copy of exactly its size, so that the sanitizer sees any read
// past its end.
//
// Input: one byte N, the length of the search string; one byte K, the
// number of cut sizes; one flags byte; the search string (N bytes); the K
// cut sizes, one byte each; then the file bytes. Whatever runs short is
// empty. Flag bit 0 ends the feed after the first match on line 0, as the
// search does; bits 1 to 7 end it after that many matches (0: never).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/feed/compiled_pattern.h"
#include "text/pattern.h"
#include "text/skip/cp932_feed.h"
#include "text/skip/cp932_skipper.h"
#include "text/stream_matcher.h"

namespace kotosagu {
namespace {

// A heap copy of `size` bytes and nothing more.
std::unique_ptr<unsigned char[]> ExactCopy(const unsigned char* data, size_t size) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  return copy;
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "matcher_fuzzer: %s\n", what);
  std::abort();
}

struct Outcome {
  std::vector<LineNumber> match_lines;
  LineNumber line_no = 1;
  ScannerState state;
};

// When the feed stops: after the first match on line 0 and/or after a
// number of matches.
struct StopRule {
  bool at_binary_match;
  size_t after_matches;  // 0: never

  // Whether the feed goes on after `outcome`'s latest match.
  bool GoesOn(const Outcome& outcome) const {
    if (at_binary_match && outcome.match_lines.back() == 0) return false;
    return after_matches == 0 || outcome.match_lines.size() < after_matches;
  }
};

Outcome FeedByBytes(StreamMatcher& matcher, const unsigned char* text, size_t size, StopRule stop) {
  matcher.Reset();
  Outcome outcome;
  for (size_t i = 0; i < size; ++i) {
    if (matcher.FeedByte(text[i], outcome.line_no)) {
      outcome.match_lines.push_back(outcome.line_no);
      if (!stop.GoesOn(outcome)) break;
    }
  }
  outcome.state = matcher.state();
  return outcome;
}

// Feeds `text` in blocks of the sizes `cuts` gives in turn (the whole text
// at once when there are none, or none but zeros), each block its own exact
// heap copy. A zero size feeds an empty block.
Outcome FeedByBlocks(StreamMatcher& matcher, const Cp932Skipper& skipper, const unsigned char* text,
                     size_t size, const std::vector<size_t>& cuts, StopRule stop) {
  matcher.Reset();
  Outcome outcome;
  bool stopped = false;
  auto feed = [&](size_t at, size_t block) {
    std::unique_ptr<unsigned char[]> copy = ExactCopy(text + at, block);
    bool finished =
        FeedCp932Block(matcher, skipper, copy.get(), block, outcome.line_no, [&](LineNumber line) {
          Check(!stopped, "a match reported after the callback asked to stop");
          outcome.match_lines.push_back(line);
          stopped = !stop.GoesOn(outcome);
          return !stopped;
        });
    Check(finished == !stopped, "the block feed's result differs from the callback's answer");
  };
  bool any_size = false;
  for (size_t cut : cuts) any_size |= cut > 0;
  if (!any_size) {
    feed(0, size);
  } else {
    for (size_t at = 0, turn = 0; at < size && !stopped; ++turn) {
      size_t block = cuts[turn % cuts.size()];
      if (block > size - at) block = size - at;
      feed(at, block);
      at += block;
    }
  }
  outcome.state = matcher.state();
  return outcome;
}

constexpr SkipMethod kMethods[] = {
    SkipMethod::kNone,   SkipMethod::kPortable,   SkipMethod::kSse2, SkipMethod::kAvx2,
    SkipMethod::kAvx512, SkipMethod::kAvx512Vbmi, SkipMethod::kBest};
constexpr size_t kMethodCount = std::size(kMethods);

// The search string compiled with one method, and a matcher for it.
struct MethodMatcher {
  MethodMatcher(std::string_view search, SkipMethod method)
      : pattern(search, Encoding::kCp932, SearchSource::kRaw, method), matcher(pattern.bytes()) {}
  const CompiledPattern pattern;
  StreamMatcher matcher;
};
using Matchers = std::array<std::unique_ptr<MethodMatcher>, kMethodCount>;

// One matcher per method for `search`, which compiles to `pattern`.
// Compiling a pattern costs far more than most inputs take to feed, and
// mutations mostly keep the search string, so the matchers of recent
// patterns are kept and Reset for reuse, as the search reuses its matcher
// from file to file.
Matchers& MatchersFor(std::string_view search, const std::string& pattern) {
  static std::map<std::string, Matchers> cache;
  auto found = cache.find(pattern);
  if (found != cache.end()) return found->second;
  if (cache.size() >= 512) cache.clear();
  Matchers& matchers = cache[pattern];
  for (size_t i = 0; i < kMethodCount; ++i) {
    matchers[i] = std::make_unique<MethodMatcher>(search, kMethods[i]);
  }
  return matchers;
}

void CheckSame(const Outcome& expected, const Outcome& got) {
  Check(got.match_lines == expected.match_lines, "the matches differ from the byte loop's");
  Check(got.line_no == expected.line_no, "the final line differs from the byte loop's");
  Check(got.state.match_pos == expected.state.match_pos, "the match position differs");
  Check(got.state.pending_lead == expected.state.pending_lead, "the waiting lead byte differs");
  if (expected.state.pending_lead) {
    Check(got.state.lead == expected.state.lead, "a different lead byte waits");
  }
}

}  // namespace
}  // namespace kotosagu

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kotosagu;
  size_t at = 0;
  auto take = [&](size_t n) {
    n = n < size - at ? n : size - at;
    const uint8_t* p = data + at;
    at += n;
    return std::string_view(reinterpret_cast<const char*>(p), n);
  };
  auto byte = [&]() -> unsigned {
    std::string_view b = take(1);
    return b.empty() ? 0 : static_cast<unsigned char>(b[0]);
  };
  unsigned search_size = byte();
  unsigned cut_count = byte();
  unsigned flags = byte();
  std::string_view search = take(search_size);
  std::vector<size_t> cuts;
  for (char c : take(cut_count)) cuts.push_back(static_cast<unsigned char>(c));
  std::string_view text = take(size);
  StopRule stop{(flags & 1) != 0, flags >> 1};

  std::unique_ptr<unsigned char[]> search_copy =
      ExactCopy(reinterpret_cast<const unsigned char*>(search.data()), search.size());
  const std::string_view search_view(reinterpret_cast<const char*>(search_copy.get()),
                                     search.size());
  std::string pattern = CompilePattern(search_view);
  Check(pattern.size() <= search.size(), "the pattern is longer than the search string");
  Check(pattern.find('\0') == std::string::npos, "the pattern holds a NUL");

  std::unique_ptr<unsigned char[]> text_copy =
      ExactCopy(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  Matchers& matchers = MatchersFor(search_view, pattern);
  Outcome expected = FeedByBytes(matchers[0]->matcher, text_copy.get(), text.size(), stop);
  for (const std::unique_ptr<MethodMatcher>& m : matchers) {
    Check(m->pattern.bytes() == pattern, "the matcher holds another pattern");
    const Cp932Skipper& skipper = m->pattern.cp932_skipper();
    CheckSame(expected, FeedByBlocks(m->matcher, skipper, text_copy.get(), text.size(), {}, stop));
    if (!cuts.empty()) {
      CheckSame(expected,
                FeedByBlocks(m->matcher, skipper, text_copy.get(), text.size(), cuts, stop));
    }
  }
  return 0;
}
