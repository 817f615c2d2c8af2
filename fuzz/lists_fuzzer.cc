// Gives SetFileSpec and SetDrives arbitrary bytes and checks their results
// and the stored lists against a plain model of the rules, and the lists
// against their bounds: at most 150 patterns of 1 to 14 bytes, at most 20
// drive entries with ":" as their second byte, everything in upper case and
// free of delimiters.
//
// Input: a flags byte, two bytes giving the length of the file-name
// specification (low byte first), that file-name specification, then the
// drive list.
// Flag bit 0 makes the walker refuse "*" and "*.*"; bit 1 makes a second
// call of each with the other's text, so that the lists carry over; bit 2
// takes the search object instead, whose specification may begin with "+"
// (only the files listed) or "-" (all but those).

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
#include "search/string_searcher.h"
#include "walk/tree_walker.h"

namespace kotosagu {
namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "lists_fuzzer: %s\n", what);
  std::abort();
}

class RefusingWalker : public TreeWalker {
 public:
  bool OnMatchAllPattern() override { return true; }
};

class NoOutput : public SearchOutput {
 public:
  bool OnMatch(const std::string&, LineNumber) override { return true; }
  void OnUnreadable(Unreadable, const std::string&, int) override {}
};

// A search object that tells its selection mode.
class ModeSearcher : public StringSearcher {
 public:
  using StringSearcher::exclude_mode;
  using StringSearcher::StringSearcher;
};

bool IsDelimiter(char c) { return c == ';' || c == ',' || c == ' '; }

// The tokens of `text` up to its first NUL.
std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : text) {
    if (c == '\0') break;
    if (!IsDelimiter(c)) {
      token += c;
    } else if (!token.empty()) {
      tokens.push_back(token);
      token.clear();
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool ModelFileSpec(std::string_view spec, bool refuse_all, std::vector<std::string>& patterns) {
  if (spec.empty() || spec[0] == '\0') return false;
  for (const std::string& token : Tokens(spec)) {
    if (patterns.size() == 150) break;
    if (refuse_all && (token == "*" || token == "*.*")) return false;
    if (token.size() > 14) return false;
    patterns.push_back(Upper(token));
  }
  return true;
}

bool ModelDrives(std::string_view list, std::vector<std::string>& dirs) {
  if (list.empty() || list[0] == '\0') return false;
  for (std::string token : Tokens(list)) {
    if (dirs.size() == 20) break;
    if (token.size() < 2 || token[1] != ':') return false;
    if (token.back() == '\\') token.pop_back();
    dirs.push_back(Upper(token));
  }
  return true;
}

void CheckStored(const std::string& item) {
  for (char c : item) {
    Check(!(c >= 'a' && c <= 'z'), "a stored item holds a lower-case letter");
    Check(!IsDelimiter(c) && c != '\0', "a stored item holds a delimiter or a NUL");
  }
}

}  // namespace
}  // namespace kotosagu

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kotosagu;
  if (size < 3) return 0;
  unsigned flags = data[0];
  size_t spec_size = data[1] | static_cast<size_t>(data[2]) << 8;
  std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  if (spec_size > rest.size()) spec_size = rest.size();
  ExactText spec(rest.substr(0, spec_size));
  ExactText drives(rest.substr(spec_size));
  bool search_object = (flags & 4) != 0;
  bool refuse_all = (flags & 1) != 0 && !search_object;

  RefusingWalker refusing;
  TreeWalker plain;
  NoOutput output;
  ModeSearcher searcher("", output);
  TreeWalker& walker = search_object ? searcher
                       : refuse_all  ? static_cast<TreeWalker&>(refusing)
                                     : plain;
  std::vector<std::string> patterns, dirs;
  std::vector<std::string_view> spec_calls = {spec.view()}, drive_calls = {drives.view()};
  if (flags & 2) {
    spec_calls.push_back(drives.view());
    drive_calls.push_back(spec.view());
  }
  for (std::string_view text : spec_calls) {
    bool exclude = false;
    std::string_view list = text;
    if (search_object && !list.empty() && (list[0] == '+' || list[0] == '-')) {
      exclude = list[0] == '-';
      list.remove_prefix(1);
    }
    Check(walker.SetFileSpec(text) == ModelFileSpec(list, refuse_all, patterns),
          "SetFileSpec's result differs from the model");
    if (search_object) Check(searcher.exclude_mode() == exclude, "the selection mode differs");
    Check(walker.name_patterns() == patterns, "the stored patterns differ from the model");
  }
  for (std::string_view text : drive_calls) {
    Check(walker.SetDrives(text) == ModelDrives(text, dirs),
          "SetDrives's result differs from the model");
    Check(walker.dirs() == dirs, "the stored drive entries differ from the model");
  }

  Check(walker.name_patterns().size() <= TreeWalker::kMaxPatterns, "more than 150 patterns");
  for (const std::string& pattern : walker.name_patterns()) {
    Check(!pattern.empty() && pattern.size() <= TreeWalker::kMaxPatternBytes,
          "a pattern is empty or longer than 14 bytes");
    CheckStored(pattern);
  }
  Check(walker.dirs().size() <= TreeWalker::kMaxDirs, "more than 20 drive entries");
  for (const std::string& dir : walker.dirs()) {
    Check(dir.size() >= 2 && dir[1] == ':', "a drive entry without \":\" as its second byte");
    CheckStored(dir);
  }
  return 0;
}
