// Checks the wildcard test against a recursive model of its single-pass
// rules, both for single patterns and for the walker's stored list.
//
// Input: pieces separated by NUL bytes, which neither file names nor
// patterns can hold: the file name first, then the patterns. The pieces are
// also given to SetFileSpec, joined by ";", and the name to IsListed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/exact_text.h"
#include "walk/tree_walker.h"
#include "walk/wildcard.h"

namespace kotosagu {
namespace {

// A walker that answers IsListed from outside.
class ListingWalker : public TreeWalker {
 public:
  using TreeWalker::IsListed;
};

void Check(bool ok, const char* what, std::string_view pattern, std::string_view name) {
  if (ok) return;
  std::fprintf(stderr, "wildcard_fuzzer: %s (pattern of %zu bytes, name of %zu bytes)\n", what,
               pattern.size(), name.size());
  std::abort();
}

// The rules, one case at a time: a "?" takes one byte, the name's end too,
// after which nothing can match any more; a final "*" takes the rest; any
// other "*" takes the name up to and including the first occurrence of the
// byte after it, which is literal whatever it is, and the rest of the
// pattern must match what follows; any other byte must equal the name's.
bool Model(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '?') return !name.empty() && Model(pattern.substr(1), name.substr(1));
  if (pattern[0] == '*') {
    if (pattern.size() == 1) return true;
    size_t at = name.find(pattern[1]);
    return at != std::string_view::npos && Model(pattern.substr(2), name.substr(at + 1));
  }
  return !name.empty() && name[0] == pattern[0] && Model(pattern.substr(1), name.substr(1));
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace
}  // namespace kotosagu

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kotosagu;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    pieces.push_back(input.substr(start, end - start));
    if (end == input.size()) break;
    start = end + 1;
  }
  ExactText name(pieces[0]);
  std::vector<std::string> patterns;
  bool any = false;
  std::string spec;
  for (size_t i = 1; i < pieces.size(); ++i) {
    ExactText pattern(pieces[i]);
    bool match = WildcardMatch(pattern.view(), name.view());
    Check(match == Model(pieces[i], pieces[0]), "WildcardMatch differs from the model", pieces[i],
          pieces[0]);
    patterns.emplace_back(pieces[i]);
    any |= match;
    spec += (i > 1 ? ";" : "") + std::string(pieces[i]);
  }
  Check(MatchesAnyPattern(patterns, name.view()) == any, "MatchesAnyPattern differs", "",
        pieces[0]);

  // The stored list: whatever SetFileSpec kept, tried against the name
  // raised to upper case.
  ListingWalker walker;
  walker.SetFileSpec(spec);
  bool listed = false;
  for (const std::string& pattern : walker.name_patterns()) {
    listed |= Model(pattern, Upper(pieces[0]));
  }
  Check(walker.IsListed(name.view()) == listed, "IsListed differs from the model", spec, pieces[0]);
  return 0;
}
